/*
 * Replaces the C allocation functions and the global operator new and delete with versions that
 * work on glibc's own allocator through its __libc_ entry points, noting each request in a
 * per-thread counter on the way. StartCountingAllocations clears and arms that counter and
 * StopCountingAllocations disarms and reads it, so both must run on the thread whose work is
 * measured. Frees pass through uncounted.
 */
#include "bench/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
thread_local bool t_counting = false;
thread_local std::uint64_t t_allocations = 0;

void Note() {
    if (t_counting) ++t_allocations;
}
}  // namespace

namespace velmora::bench {

void StartCountingAllocations() {
    t_allocations = 0;
    t_counting = true;
}

std::uint64_t StopCountingAllocations() {
    t_counting = false;
    return t_allocations;
}

}  // namespace velmora::bench

extern "C" {
void* malloc(std::size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    // A resize counts as one allocation even when the block stays where it is.
    Note();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) {
    __libc_free(pointer);
}
}

void* operator new(std::size_t size) {
    Note();
    // Calls __libc_malloc directly, since going through malloc above would count the request
    // twice. A size of 0 becomes 1 because operator new may not return null.
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Note();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    __libc_free(pointer);
}

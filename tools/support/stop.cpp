#include "support/stop.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "support/failure.h"

namespace velmora::tool {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_requests{0};
std::mutex g_on_second_mutex;  // the callback may be cleared while a second stop runs it
std::function<void()> g_on_second;

[[noreturn]] void EndNow() {
    {
        const std::lock_guard<std::mutex> lock(g_on_second_mutex);
        if (g_on_second) g_on_second();
    }
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(kExitInterrupted);
}

constexpr char kStopping[] =
    "velmora: stopping after the exchange under way (Ctrl-C again stops at once)\n";

#ifdef _WIN32
extern "C" void OnStopSignal(int signal) {
    std::signal(signal, OnStopSignal);  // Windows resets the handler on every signal
    g_stop.store(true);
    // Console control signals arrive on a thread of their own: the totals can be printed here.
    if (g_requests.fetch_add(1) >= 1) EndNow();
    std::cerr << kStopping << std::flush;
}
#else
int g_wake[2] = {-1, -1};  // the handler writes a byte for the second request

extern "C" void OnStopSignal(int) {
    g_stop.store(true);
    if (g_requests.fetch_add(1) == 0) {
        // write() is safe in a signal handler; the stream objects are not.
        [[maybe_unused]] const ssize_t said = write(2, kStopping, sizeof kStopping - 1);
    } else if (g_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(g_wake[1], &byte, 1);
    }
}
#endif

}  // namespace

void CatchStopSignals(std::function<void()> on_second_stop) {
    {
        const std::lock_guard<std::mutex> lock(g_on_second_mutex);
        g_on_second = std::move(on_second_stop);
    }
#ifdef _WIN32
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGBREAK, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
#else
    if (g_wake[0] < 0 && pipe(g_wake) == 0) {
        // Waits for the second request; the exchange in flight on the main thread is left.
        std::thread([] {
            char byte = 0;
            while (read(g_wake[0], &byte, 1) != 1) {
            }
            EndNow();
        }).detach();
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

void ForgetSecondStop() {
    const std::lock_guard<std::mutex> lock(g_on_second_mutex);
    g_on_second = nullptr;
}

bool StopRequested() {
    return g_stop.load();
}

bool SleepUnlessStopped(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!g_stop.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            end - now, std::chrono::milliseconds(20)));
    }
    return false;
}

}  // namespace velmora::tool

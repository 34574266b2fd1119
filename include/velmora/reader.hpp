// Velmora reader API for C++20: a thin, header-only layer over reader.h.
//
//   velmora::Reader reader = velmora::Reader::Open("tcp://192.168.1.190:6000");
//   for (const velmora::Tag& tag : reader.Inventory()) { ... tag.id ... }
//   auto tid = reader.Read(velmora::Selector::Epc(tag.id), velmora::Bank::Tid, 0, 6);
//   velmora::Watch watch = reader.StartWatch({}, [](const velmora::Event& e) { ... });
//
// Reader and Watch are move-only owners of their C handles (closing and stopping on
// destruction). Every operation comes twice: one throws velmora::Error (a std::system_error
// in velmora::reader_category() carrying the reader's error detail), the other takes a
// std::error_code& and throws nothing but std::bad_alloc. Threading rules are those of
// reader.h; a Watch's callback runs on the watch's own thread.
#ifndef VELMORA_READER_HPP
#define VELMORA_READER_HPP

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "epc.hpp"
#include "reader.h"

namespace velmora {

// ---- Errors --------------------------------------------------------------------------------

// The reader API's error kinds as error-code values (the negated velmora_error).
enum class errc {
    // Each value is the C constant with its sign flipped, so negating it again gives back the C
    // status, which message() and DetailOf() rely on. A C status without an entry here still
    // travels through std::error_code, because Failed() negates whatever number it gets; it merely
    // has no name to compare against.
    no_answer = -VELMORA_ERROR_NO_ANSWER,
    incomplete = -VELMORA_ERROR_INCOMPLETE,
    crc = -VELMORA_ERROR_CRC,
    command_mismatch = -VELMORA_ERROR_COMMAND_MISMATCH,
    reader_status = -VELMORA_ERROR_READER_STATUS,
    tag = -VELMORA_ERROR_TAG,
    no_tag = -VELMORA_ERROR_NO_TAG,
    parameter = -VELMORA_ERROR_PARAMETER,
    uri = -VELMORA_ERROR_URI,
    link_closed = -VELMORA_ERROR_LINK_CLOSED,
    busy = -VELMORA_ERROR_BUSY,
    not_found = -VELMORA_ERROR_NOT_FOUND,
    permission = -VELMORA_ERROR_PERMISSION,
    unsupported = -VELMORA_ERROR_UNSUPPORTED,
    buffer_too_small = -VELMORA_ERROR_BUFFER_TOO_SMALL,
    stopped = -VELMORA_ERROR_STOPPED,
    no_memory = -VELMORA_ERROR_NO_MEMORY,
    timeout = -VELMORA_ERROR_TIMEOUT,
};

namespace detail {
// Gives the negated C statuses their texts and their portable meaning. It has no state, and the
// one instance handed out by reader_category() serves the whole program.
class ReaderCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "velmora"; }
    // Flips the sign back before asking the C layer, since velmora_strerror takes the original
    // status and the category stores its negation.
    std::string message(int value) const override { return velmora_strerror(-value); }
    // Lets callers compare with the portable std::errc values: a code made from either NO_ANSWER
    // or TIMEOUT tests equal to std::errc::timed_out, so code that must tell those two apart has
    // to compare with velmora::errc instead.
    std::error_condition default_error_condition(int value) const noexcept override {
        switch (value) {
            case -VELMORA_ERROR_NO_ANSWER:
            case -VELMORA_ERROR_TIMEOUT:
                return std::errc::timed_out;
            case -VELMORA_ERROR_PARAMETER:
            case -VELMORA_ERROR_URI:
                return std::errc::invalid_argument;
            case -VELMORA_ERROR_LINK_CLOSED:
                return std::errc::connection_aborted;
            case -VELMORA_ERROR_BUSY:
                return std::errc::device_or_resource_busy;
            case -VELMORA_ERROR_NOT_FOUND:
                return std::errc::no_such_device;
            case -VELMORA_ERROR_PERMISSION:
                return std::errc::permission_denied;
            case -VELMORA_ERROR_UNSUPPORTED:
                return std::errc::not_supported;
            case -VELMORA_ERROR_NO_MEMORY:
                return std::errc::not_enough_memory;
            default:
                // Kinds without a portable counterpart, such as a CRC failure, stay in this
                // category, so they compare equal to no std::errc value.
                return {value, *this};
        }
    }
};
}  // namespace detail

// Standard error categories are compared by address, so codes match only if they refer to the same
// object. The function-local static in an inline function provides that one object to all
// translation units and is built on first use.
inline const std::error_category& reader_category() noexcept {
    static const detail::ReaderCategory category;
    return category;
}

// Found by argument-dependent lookup when an errc is turned into a std::error_code, so it has to
// stay in the same namespace as errc.
inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(e), reader_category()};
}

// A failed reader operation: the error code, and what the reader found in detail.
class Error : public std::system_error {
  public:
    // The detail's message becomes the context text of what(), and the struct itself is copied in,
    // so the exception can be examined after the reader is gone.
    Error(std::error_code code, const velmora_error_detail& detail)
        : std::system_error(code, detail.message), detail_(detail) {}
    const velmora_error_detail& detail() const noexcept { return detail_; }

  private:
    velmora_error_detail detail_;
};

}  // namespace velmora

// This trait switches on the implicit conversion from errc to std::error_code, so a caller can
// write ec == velmora::errc::crc. It sits between two openings of the namespace because a std
// template can't be specialised from inside velmora.
template <>
struct std::is_error_code_enum<velmora::errc> : std::true_type {};

namespace velmora {

namespace detail {
// Status to error code: 0 clears it.
inline bool Failed(int status, std::error_code& ec) noexcept {
    // Success clears the code as well as returning false, so an error left in a reused
    // std::error_code by an earlier call doesn't look like a failure of this one.
    if (status == VELMORA_SUCCESS) {
        ec.clear();
        return false;
    }
    // The sign flip matches errc: a status of -5 would be stored as 5, and DetailOf() turns it
    // back into -5.
    ec = std::error_code(-status, reader_category());
    return true;
}
// Fetches the reader's last error for use in an exception, but trusts it only if it describes the
// same failure as ec. Expects ec to hold an error from reader_category().
inline velmora_error_detail DetailOf(velmora_reader* reader, const std::error_code& ec) {
    velmora_error_detail detail{};
    if (reader != nullptr) velmora_last_error(reader, &detail);
    // A differing kind means the stored detail belongs to something other than this failure. With
    // a null reader the kind is still 0, which can't match a real error, so that case lands here
    // too.
    if (detail.kind != -ec.value()) {
        detail = velmora_error_detail{};
        detail.kind = -ec.value();
        // Zero could be taken for a real status, so both fields are set to -1 in a detail that was
        // not supplied by the reader.
        detail.reader_status = -1;
        detail.tag_error = -1;
        // snprintf cuts a long text to the size of the array and still terminates it.
        std::snprintf(detail.message, sizeof detail.message, "%s", velmora_strerror(-ec.value()));
    }
    return detail;
}
// Must run before another call on the same reader, because DetailOf() reads the reader's most
// recent error.
[[noreturn]] inline void Throw(velmora_reader* reader, const std::error_code& ec) {
    throw Error(ec, DetailOf(reader, ec));
}
// Reads the C layer's milliseconds as an offset from the system_clock epoch, 1970-01-01 UTC: 1000
// is one second after it.
inline std::chrono::system_clock::time_point TimeOf(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}
}  // namespace detail

// ---- Values ----------------------------------------------------------------------------------

enum class Bank : int {
    // The enumerators of this and the following enums take their numbers from the C constants, so
    // values cross the boundary with a plain static_cast and no lookup table.
    Reserved = VELMORA_BANK_RESERVED,
    Epc = VELMORA_BANK_EPC,
    Tid = VELMORA_BANK_TID,
    User = VELMORA_BANK_USER
};
enum class Protocol : int { Gen2 = VELMORA_GEN2, Iso6b = VELMORA_ISO6B };
enum class LinkState : int {
    Connected = VELMORA_LINK_CONNECTED,
    Reconnecting = VELMORA_LINK_RECONNECTING,
    Lost = VELMORA_LINK_LOST,
    Closed = VELMORA_LINK_CLOSED
};
enum class LockArea : int {
    KillPassword = VELMORA_AREA_KILL_PASSWORD,
    AccessPassword = VELMORA_AREA_ACCESS_PASSWORD,
    Epc = VELMORA_AREA_EPC,
    Tid = VELMORA_AREA_TID,
    User = VELMORA_AREA_USER
};
enum class LockAction : int {
    Unlock = VELMORA_UNLOCK,
    PermanentUnlock = VELMORA_PERMANENT_UNLOCK,
    Lock = VELMORA_LOCK,
    PermanentLock = VELMORA_PERMANENT_LOCK
};
// Event::From() casts the C type without a range check, which is well defined because the
// underlying type is fixed. A type not listed here arrives as an unnamed value, so a switch over
// it should have a default branch.
enum class EventType : int {
    Appeared = VELMORA_EVENT_APPEARED,
    Seen = VELMORA_EVENT_SEEN,
    Gone = VELMORA_EVENT_GONE,
    Connected = VELMORA_EVENT_CONNECTED,
    Lost = VELMORA_EVENT_LOST,
    Reconnecting = VELMORA_EVENT_RECONNECTING,
    Reconnected = VELMORA_EVENT_RECONNECTED,
    Error = VELMORA_EVENT_ERROR,
    Round = VELMORA_EVENT_ROUND,
    Stopped = VELMORA_EVENT_STOPPED
};

// One read of one tag.
struct Tag {
    Protocol protocol = Protocol::Gen2;
    std::vector<std::uint8_t> id;  // EPC, UID, or TID words (id_is_tid)
    bool id_is_tid = false;
    // Empty when the C tag lacks VELMORA_TAG_HAS_PC, which keeps an unreported PC distinct from a
    // PC whose value is 0.
    std::optional<std::uint16_t> pc;
    std::uint8_t rssi = 0;
    std::uint8_t antenna = 0;  // 1-based; 0 when the reader did not say
    std::uint8_t antenna_mask = 0;
    std::chrono::system_clock::time_point time;

    // Copies the id bytes into the vector, so the result stays valid when the C buffer or event it
    // came from is reused or released.
    static Tag From(const velmora_tag& t) {
        Tag tag;
        tag.protocol = static_cast<Protocol>(t.protocol);
        tag.id.assign(t.id, t.id + t.id_length);
        tag.id_is_tid = (t.flags & VELMORA_TAG_ID_IS_TID) != 0;
        if ((t.flags & VELMORA_TAG_HAS_PC) != 0) tag.pc = t.pc;
        tag.rssi = t.rssi;
        tag.antenna = t.antenna;
        tag.antenna_mask = t.antenna_mask;
        tag.time = detail::TimeOf(t.time_ms);
        return tag;
    }

    // What the EPC means, decoded on each call (nothing is decoded for a tag never asked).
    // Not Valid() for a tag with no EPC (a UID, TID words) or one that is not a GS1 EPC.
    Epc Identity() const {
        // The decoder takes the C struct, so one is rebuilt from the fields set below; the rest,
        // such as RSSI and time, stay zero.
        velmora_tag c{};
        c.protocol = static_cast<std::uint8_t>(protocol);
        // Both flags are derived again from the C++ fields, reversing what From() did: a filled pc
        // sets HAS_PC, even if its value is 0.
        c.flags = static_cast<std::uint8_t>((pc ? VELMORA_TAG_HAS_PC : 0) |
                                            (id_is_tid ? VELMORA_TAG_ID_IS_TID : 0));
        c.pc = pc.value_or(0);
        // id is a public vector and may have been given any length, so the copy is capped at the
        // size of the fixed C array.
        const std::size_t length = id.size() < sizeof c.id ? id.size() : sizeof c.id;
        c.id_length = static_cast<std::uint8_t>(length);
        for (std::size_t i = 0; i < length; ++i)
            c.id[i] = id[i];
        velmora_epc decoded;
        velmora_tag_identity(&c, &decoded);
        return Epc::FromStruct(decoded);
    }
};

// A watch's record of one tag.
struct TagEntry {
    Tag last;
    std::chrono::system_clock::time_point first_seen;
    std::chrono::system_clock::time_point last_seen;
    std::uint64_t count = 0;
    std::uint8_t peak_rssi = 0;
    bool present = false;
    // For example, 0x5 has bits 0 and 2 set, meaning antennas 1 and 3.
    std::uint32_t antennas = 0;  // bit n-1: antenna n

    static TagEntry From(const velmora_tag_entry& e) {
        TagEntry entry;
        entry.last = Tag::From(e.last);
        entry.first_seen = detail::TimeOf(e.first_seen_ms);
        entry.last_seen = detail::TimeOf(e.last_seen_ms);
        entry.count = e.count;
        entry.peak_rssi = e.peak_rssi;
        entry.present = e.present != 0;
        entry.antennas = e.antennas;
        return entry;
    }
};

// A self-contained copy of a C event. Fields that don't apply to the type keep an empty optional,
// a cleared error or whatever number the C event carried, so look at type first.
struct Event {
    EventType type = EventType::Stopped;
    std::chrono::system_clock::time_point time;
    std::optional<Tag> tag;         // Appeared, Seen, Gone
    std::optional<TagEntry> entry;  // tag events: the table's record after the event
    std::error_code error;          // Lost, Error, Stopped
    std::uint32_t attempt = 0;      // Reconnecting
    std::chrono::milliseconds delay{0};
    std::uint64_t round = 0;
    std::uint32_t tags_in_round = 0;

    // The C event refers to its tag and entry by pointer; both are copied in full here, so a
    // callback may store the Event or pass it to another thread after returning.
    static Event From(const velmora_event& e) {
        Event event;
        event.type = static_cast<EventType>(e.type);
        event.time = detail::TimeOf(e.time_ms);
        if (e.tag != nullptr) event.tag = Tag::From(*e.tag);
        if (e.entry != nullptr) event.entry = TagEntry::From(*e.entry);
        // Uses the same sign flip as Failed(). With no error the default std::error_code remains,
        // which tests false.
        if (e.error != 0) event.error = std::error_code(-e.error, reader_category());
        event.attempt = e.attempt;
        event.delay = std::chrono::milliseconds(e.delay_ms);
        event.round = e.round;
        event.tags_in_round = e.tags_in_round;
        return event;
    }
};

// Which tag an access names: by EPC, by mask, or explicitly whichever answers first.
class Selector {
  public:
    static Selector Epc(std::span<const std::uint8_t> epc) {
        Selector s(VELMORA_SELECT_EPC);
        // The length is capped at the capacity of the C array, and the same n is stored and
        // copied, so the two can't disagree.
        const std::size_t n = epc.size() < sizeof s.c_.epc ? epc.size() : sizeof s.c_.epc;
        s.c_.epc_length = static_cast<std::uint8_t>(n);
        // An empty span may have a null data pointer, which memcpy doesn't accept even for zero
        // bytes.
        if (n != 0) std::memcpy(s.c_.epc, epc.data(), n);
        return s;
    }
    // `bit_length` bits of `bank` from `bit_address` equal the leading bits of `bytes`.
    static Selector Mask(Bank bank, std::uint16_t bit_address, std::span<const std::uint8_t> bytes,
                         std::uint8_t bit_length) {
        Selector s(VELMORA_SELECT_MASK);
        s.c_.mask.bank = static_cast<std::uint8_t>(bank);
        s.c_.mask.bit_address = bit_address;
        // Stored as given, without comparing it to the number of bytes supplied, so the caller has
        // to pass enough of them: 12 bits need 2 bytes.
        s.c_.mask.bit_length = bit_length;
        const std::size_t n =
            bytes.size() < sizeof s.c_.mask.bytes ? bytes.size() : sizeof s.c_.mask.bytes;
        if (n != 0) std::memcpy(s.c_.mask.bytes, bytes.data(), n);
        return s;
    }
    static Selector Any() { return Selector(VELMORA_SELECT_ANY); }

    // Points into this Selector and is valid only while it lives. A temporary is fine within a
    // single call expression, as WriteEpc() does with Any().
    const velmora_selector* c() const noexcept { return &c_; }

  private:
    // Zeroes the whole C struct before setting the kind, so fields that a given kind doesn't fill
    // are 0 rather than indeterminate.
    explicit Selector(int kind) noexcept : c_{} { c_.kind = kind; }
    velmora_selector c_;
};

// Inherits from the C struct so that its address can be passed straight to the C call. The
// constructor applies the C initialiser, so an argument of {} means the library's defaults, not
// all zeros.
struct InventoryOptions : velmora_inventory_options {
    InventoryOptions() noexcept : velmora_inventory_options(VELMORA_INVENTORY_OPTIONS_INIT) {}
};

struct WatchOptions : velmora_watch_options {
    WatchOptions() noexcept : velmora_watch_options(VELMORA_WATCH_OPTIONS_INIT) {}
    // Returns the object so that settings can be chained and passed on in one expression. The
    // count is narrowed to 32 bits here and in the other duration setters, so it should lie
    // between 0 and 4294967295 milliseconds.
    WatchOptions& Interval(std::chrono::milliseconds ms) noexcept {
        interval_ms = static_cast<std::uint32_t>(ms.count());
        return *this;
    }
    WatchOptions& GoneAfter(std::chrono::milliseconds ms) noexcept {
        gone_after_ms = static_cast<std::uint32_t>(ms.count());
        return *this;
    }
    WatchOptions& Duration(std::chrono::milliseconds ms) noexcept {
        duration_ms = static_cast<std::uint32_t>(ms.count());
        return *this;
    }
    WatchOptions& Rounds(std::uint32_t n) noexcept {
        rounds = n;
        return *this;
    }
};

using ReaderInfo = velmora_reader_info;
using ErrorDetail = velmora_error_detail;
using Clock = velmora_clock;

// ---- Watch -------------------------------------------------------------------------------------

// A running continuous inventory. Destroying it stops it (and waits for the exchange in
// flight); it must not be destroyed from inside its own callback.
class Watch {
  public:
    using Callback = std::function<void(const Event&)>;

    Watch() noexcept = default;
    // Moving hands over the pointer to the callback, not the callback object itself. Its heap
    // address stays the same, so a watch that is already running can go on using it.
    Watch(Watch&& other) noexcept
        : watch_(std::exchange(other.watch_, nullptr)), callback_(std::move(other.callback_)) {}
    Watch& operator=(Watch&& other) noexcept {
        if (this != &other) {
            // The old watch has to be freed before callback_ is replaced, since its thread may
            // still be calling the old callback until then.
            velmora_watch_free(watch_);
            watch_ = std::exchange(other.watch_, nullptr);
            callback_ = std::move(other.callback_);
        }
        return *this;
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // The destructor body runs before the members are destroyed, so the watch is gone by the time
    // callback_ is released. For an empty or moved-from Watch the pointer passed is null.
    ~Watch() { velmora_watch_free(watch_); }

    explicit operator bool() const noexcept { return watch_ != nullptr; }
    velmora_watch* native() const noexcept { return watch_; }

    // Stops the watch: returns once the exchange in flight has ended.
    void Stop() noexcept {
        if (watch_ != nullptr) velmora_watch_stop(watch_);
    }
    // True once the watch has ended (by itself, or stopped); false when it still runs.
    bool Wait(std::chrono::milliseconds timeout) noexcept {
        // An empty Watch counts as ended and returns true at once. Otherwise only the timeout
        // status means still running; another error status also yields true.
        return watch_ == nullptr ||
               velmora_watch_wait(watch_, static_cast<std::uint32_t>(timeout.count())) !=
                   VELMORA_ERROR_TIMEOUT;
    }
    // Takes a snapshot of the watch's tag table, retrying with a larger buffer until it fits. An
    // empty Watch gives an empty list.
    std::vector<TagEntry> Tags() const {
        std::vector<TagEntry> result;
        if (watch_ == nullptr) return result;
        std::vector<velmora_tag_entry> entries(64);
        std::size_t count = 0;
        while (velmora_watch_tags(watch_, entries.data(), entries.size(), &count) ==
               VELMORA_ERROR_BUFFER_TOO_SMALL) {
            // count now holds the size the table needs, and the extra 64 leave room for tags that
            // appear before the next attempt. With 100 tags, the first call fails with 64 slots
            // and the second has 164.
            entries.resize(count + 64);
        }
        result.reserve(count);
        // The second condition keeps the loop inside the buffer even if count is larger than the
        // number of slots.
        for (std::size_t i = 0; i < count && i < entries.size(); ++i)
            result.push_back(TagEntry::From(entries[i]));
        return result;
    }
    struct Counters {
        std::uint64_t rounds = 0, failed_rounds = 0, reconnects = 0;
    };
    Counters counters() const noexcept {
        Counters c;
        if (watch_ != nullptr)
            velmora_watch_counters(watch_, &c.rounds, &c.failed_rounds, &c.reconnects);
        return c;
    }

  private:
    friend class Reader;
    // Static so that it can be passed as a C function pointer. user is the address held in
    // callback_, as given by StartWatch().
    static void Trampoline(void* user, const velmora_event* event) {
        const Callback& callback = *static_cast<const Callback*>(user);
        // Calling an empty std::function would throw, so a watch without a callback skips the
        // event and also saves the conversion.
        if (callback) callback(Event::From(*event));
    }

    velmora_watch* watch_ = nullptr;
    std::unique_ptr<Callback> callback_;  // a stable address for the C callback's user pointer
};

// ---- Reader ------------------------------------------------------------------------------------

class Reader {
  public:
    Reader() noexcept = default;
    // Takes ownership of a handle obtained from the C API: it is closed by this object, so the
    // caller must not close it as well.
    explicit Reader(velmora_reader* adopted) noexcept : reader_(adopted) {}
    Reader(Reader&& other) noexcept : reader_(std::exchange(other.reader_, nullptr)) {}
    Reader& operator=(Reader&& other) noexcept {
        if (this != &other) {
            // Closes the reader held so far before taking over the other one; the self-assignment
            // test above keeps a reader from closing its own handle.
            velmora_close(reader_);
            reader_ = std::exchange(other.reader_, nullptr);
        }
        return *this;
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { velmora_close(reader_); }

    // The detail from velmora_open is dropped here and only the code is reported. Test ec or the
    // returned Reader before using it.
    static Reader Open(const std::string& uri, std::error_code& ec) noexcept {
        velmora_reader* opened = nullptr;
        velmora_error_detail detail{};
        detail::Failed(velmora_open(uri.c_str(), &opened, &detail), ec);
        return Reader(opened);
    }
    static Reader Open(const std::string& uri) {
        velmora_reader* opened = nullptr;
        velmora_error_detail detail{};
        std::error_code ec;
        // Doesn't go through Check() like the other throwing forms: a failed open leaves no reader
        // to ask for its last error, so the detail filled in by velmora_open itself goes into the
        // exception.
        if (detail::Failed(velmora_open(uri.c_str(), &opened, &detail), ec))
            throw Error(ec, detail);
        return Reader(opened);
    }

    explicit operator bool() const noexcept { return reader_ != nullptr; }
    velmora_reader* native() const noexcept { return reader_; }
    // Returns a view of the C string without copying it. The null test is needed because building
    // a string_view from a null pointer is undefined.
    std::string_view uri() const noexcept {
        const char* text = velmora_reader_uri(reader_);
        return text != nullptr ? std::string_view(text) : std::string_view();
    }
    LinkState link_state() const noexcept {
        return static_cast<LinkState>(velmora_link_state_of(reader_));
    }
    ErrorDetail last_error() const noexcept {
        ErrorDetail detail{};
        velmora_last_error(reader_, &detail);
        return detail;
    }

    void Reconnect(std::error_code& ec) noexcept { detail::Failed(velmora_reconnect(reader_), ec); }
    void Reconnect() {
        // The throwing forms follow this pattern: Check() runs the overload that takes an error
        // code, so the C call is written in one place only.
        Check([&](std::error_code& ec) { Reconnect(ec); });
    }

    ReaderInfo Info(std::error_code& ec) noexcept {
        ReaderInfo info{};
        detail::Failed(velmora_get_info(reader_, &info), ec);
        return info;
    }
    ReaderInfo Info() {
        return Check([&](std::error_code& ec) { return Info(ec); });
    }

    std::vector<Tag> Inventory(const InventoryOptions& options, std::error_code& ec) {
        // A first buffer of 256 tags avoids allocating the maximum for ordinary inventories.
        std::vector<velmora_tag> tags(256);
        std::size_t count = 0;
        int status = velmora_inventory(reader_, &options, tags.data(), tags.size(), &count);
        if (status == VELMORA_ERROR_BUFFER_TOO_SMALL) {
            // One retry with the largest size is made, and the result is then that of the second
            // call. If it is still too small, Failed() reports it like other errors.
            tags.resize(VELMORA_MAX_INVENTORY_TAGS);
            status = velmora_inventory(reader_, &options, tags.data(), tags.size(), &count);
        }
        std::vector<Tag> result;
        if (detail::Failed(status, ec)) return result;
        result.reserve(count);
        for (std::size_t i = 0; i < count && i < tags.size(); ++i)
            result.push_back(Tag::From(tags[i]));
        return result;
    }
    std::vector<Tag> Inventory(const InventoryOptions& options = {}) {
        return Check([&](std::error_code& ec) { return Inventory(options, ec); });
    }

    std::vector<std::uint8_t> Read(const Selector& tag, Bank bank, std::uint32_t word_address,
                                   std::uint32_t word_count, std::uint32_t password,
                                   std::error_code& ec) {
        // A word is 2 bytes, so 6 words need a 12-byte buffer. With a word_count of 0 the length
        // isn't known beforehand, so 512 bytes are set aside and trimmed to the reported length
        // afterwards.
        std::vector<std::uint8_t> data(word_count != 0 ? 2u * word_count : 512u);
        std::size_t length = 0;
        if (detail::Failed(velmora_read(reader_, tag.c(), static_cast<int>(bank), word_address,
                                        word_count, password, data.data(), data.size(), &length),
                           ec)) {
            return {};
        }
        data.resize(length);
        return data;
    }
    std::vector<std::uint8_t> Read(const Selector& tag, Bank bank, std::uint32_t word_address,
                                   std::uint32_t word_count, std::uint32_t password = 0) {
        return Check([&](std::error_code& ec) {
            return Read(tag, bank, word_address, word_count, password, ec);
        });
    }

    // data is counted in bytes while word_address counts 16-bit words.
    void Write(const Selector& tag, Bank bank, std::uint32_t word_address,
               std::span<const std::uint8_t> data, std::uint32_t password,
               std::error_code& ec) noexcept {
        detail::Failed(velmora_write(reader_, tag.c(), static_cast<int>(bank), word_address,
                                     data.data(), data.size(), password),
                       ec);
    }
    void Write(const Selector& tag, Bank bank, std::uint32_t word_address,
               std::span<const std::uint8_t> data, std::uint32_t password = 0) {
        Check([&](std::error_code& ec) { Write(tag, bank, word_address, data, password, ec); });
    }

    void WriteEpc(std::span<const std::uint8_t> epc, std::uint32_t password,
                  std::error_code& ec) noexcept {
        // There is no selector parameter: the write goes to whichever tag answers, so the caller
        // has to see to it that this is the intended one.
        detail::Failed(
            velmora_write_epc(reader_, Selector::Any().c(), epc.data(), epc.size(), password), ec);
    }
    void WriteEpc(std::span<const std::uint8_t> epc, std::uint32_t password = 0) {
        Check([&](std::error_code& ec) { WriteEpc(epc, password, ec); });
    }

    void Lock(const Selector& tag, LockArea area, LockAction action, std::uint32_t password,
              std::error_code& ec) noexcept {
        detail::Failed(velmora_lock(reader_, tag.c(), static_cast<int>(area),
                                    static_cast<int>(action), password),
                       ec);
    }
    // Unlike Read() and Write(), this has no default password, nor has Kill(), so the caller has
    // to state one even if it is 0.
    void Lock(const Selector& tag, LockArea area, LockAction action, std::uint32_t password) {
        Check([&](std::error_code& ec) { Lock(tag, area, action, password, ec); });
    }

    void Kill(const Selector& tag, std::uint32_t kill_password, std::error_code& ec) noexcept {
        detail::Failed(velmora_kill(reader_, tag.c(), kill_password), ec);
    }
    void Kill(const Selector& tag, std::uint32_t kill_password) {
        Check([&](std::error_code& ec) { Kill(tag, kill_password, ec); });
    }

    void SetPower(int dbm, std::error_code& ec) noexcept {
        detail::Failed(velmora_set_power(reader_, dbm), ec);
    }
    void SetPower(int dbm) {
        Check([&](std::error_code& ec) { SetPower(dbm, ec); });
    }

    void SetRegion(int region, int lowest_channel, int highest_channel,
                   std::error_code& ec) noexcept {
        detail::Failed(velmora_set_region(reader_, region, lowest_channel, highest_channel), ec);
    }
    void SetRegion(int region, int lowest_channel, int highest_channel) {
        Check([&](std::error_code& ec) { SetRegion(region, lowest_channel, highest_channel, ec); });
    }

    void SetScanTime(std::chrono::milliseconds time, std::error_code& ec) noexcept {
        detail::Failed(velmora_set_scan_time(reader_, static_cast<std::uint32_t>(time.count())),
                       ec);
    }
    void SetScanTime(std::chrono::milliseconds time) {
        Check([&](std::error_code& ec) { SetScanTime(time, ec); });
    }

    void SetAntennas(std::uint8_t mask, std::error_code& ec) noexcept {
        detail::Failed(velmora_set_antennas(reader_, mask), ec);
    }
    void SetAntennas(std::uint8_t mask) {
        Check([&](std::error_code& ec) { SetAntennas(mask, ec); });
    }

    // Any command: its Status and Data (a non-zero Status is not a failure here).
    struct Answer {
        std::uint8_t status = 0;
        std::vector<std::uint8_t> data;
    };
    Answer Command(std::uint8_t cmd, std::span<const std::uint8_t> data, std::error_code& ec) {
        Answer answer;
        // The reply buffer has 256 bytes and is cut to the reported length on success, so a 3-byte
        // reply leaves a vector of size 3.
        answer.data.resize(256);
        std::size_t length = 0;
        if (detail::Failed(velmora_command(reader_, cmd, data.data(), data.size(), &answer.status,
                                           answer.data.data(), answer.data.size(), &length),
                           ec)) {
            // On failure the answer is a fresh one with status 0 and no data, which looks like a
            // successful empty reply; only ec tells them apart.
            return {};
        }
        answer.data.resize(length);
        return answer;
    }
    Answer Command(std::uint8_t cmd, std::span<const std::uint8_t> data = {}) {
        return Check([&](std::error_code& ec) { return Command(cmd, data, ec); });
    }

    // Starts a watch; the callback runs on the watch's thread.
    Watch StartWatch(const WatchOptions& options, Watch::Callback callback, std::error_code& ec) {
        Watch watch;
        // The callback has to be at its final heap address before the start call, because the new
        // thread may deliver an event before that call returns.
        watch.callback_ = std::make_unique<Watch::Callback>(std::move(callback));
        velmora_watch* started = nullptr;
        if (!detail::Failed(velmora_watch_start(reader_, &options, &Watch::Trampoline,
                                                watch.callback_.get(), &started),
                            ec)) {
            // Set only on success, so after a failure the returned Watch tests false and there is
            // nothing to stop.
            watch.watch_ = started;
        }
        return watch;
    }
    Watch StartWatch(const WatchOptions& options, Watch::Callback callback) {
        return Check(
            [&](std::error_code& ec) { return StartWatch(options, std::move(callback), ec); });
    }

  private:
    // Runs the non-throwing form and throws its error.
    template <typename F>
    auto Check(F&& f) -> decltype(f(std::declval<std::error_code&>())) {
        std::error_code ec;
        // A void result can't be stored in a variable, so the two cases need separate branches,
        // and if constexpr compiles only the one that fits.
        if constexpr (std::is_void_v<decltype(f(ec))>) {
            f(ec);
            if (ec) detail::Throw(reader_, ec);
        } else {
            auto result = f(ec);
            if (ec) detail::Throw(reader_, ec);
            // Returning the local by name moves it at worst, which lets this work for the
            // move-only Watch as well.
            return result;
        }
    }

    velmora_reader* reader_ = nullptr;
};

}  // namespace velmora

#endif  // VELMORA_READER_HPP

/*
 * Imitates a tag reader in memory: tests change a shared FakeField, and a FakeReader opened on it
 * answers from that field. The watch thread copies out the present tags once a round, compares
 * them with a table of its own and turns the differences into WatchEvents. Direct calls take
 * another path: Exchange checks the link and feeds the trace, then the field's mutex is taken and
 * Select picks the tag to work on. A lost link is just a flag that both paths look at. Since tags
 * live in the field and not in the reader, a reader opened later finds them as the last one left
 * them.
 */
#include "fake_reader.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "gateway/hex.h"

namespace velmora::gateway::testing {

// Placing an EPC the field already knows just makes it present again. The tag argument is then
// ignored, so memory, passwords, rssi and antenna keep their earlier values.
void FakeField::Place(const std::string& epc, FakeTag tag) {
    const std::lock_guard lock(mutex);
    auto found = tags.find(epc);
    if (found != tags.end()) {
        found->second.present = true;
        return;
    }
    // Twenty fixed digits and the EPC's first four make 24, a 12-byte TID. EPCs that start with
    // the same four digits therefore share a TID, and the EPC must be valid hex for the
    // dereference to hold.
    if (tag.tid.empty()) tag.tid = *ParseHex("E2801100200012345678" + epc.substr(0, 4));
    tags[epc] = std::move(tag);
}

// The entry stays in the map, so a later Place brings back the same tag with whatever was written
// to it. An unknown EPC is ignored.
void FakeField::Remove(const std::string& epc) {
    const std::lock_guard lock(mutex);
    const auto found = tags.find(epc);
    if (found != tags.end()) found->second.present = false;
}

void FakeField::Lose() {
    lost_ = true;
    ++lost_generation;
}

void FakeField::Restore() {
    lost_ = false;
}

// Checks the link itself instead of calling Exchange, so it leaves nothing in the trace and fails
// with no_answer where the other calls fail with link_closed.
ReaderInfo FakeReader::Info() {
    if (field_->lost()) throw ReaderFailure("no_answer", "no answer from the reader");
    return info_;
}
// Like the setters below, this calls Exchange first: on a lost link it throws before info_
// changes, and Info goes on returning the old value.
void FakeReader::SetPower(int dbm) {
    Exchange(0x2F);
    info_.power_dbm = dbm;
}
void FakeReader::SetRegion(int region, int lowest, int highest) {
    Exchange(0x22);
    info_.region = region;
    info_.lowest_channel = lowest;
    info_.highest_channel = highest;
}
void FakeReader::SetScanTime(int milliseconds) {
    Exchange(0x25);
    info_.scan_time_ms = milliseconds;
}
// The mask is stored for Info alone. The watch filters by the antenna_mask in the
// InventorySettings it was started with.
void FakeReader::SetAntennas(int mask) {
    Exchange(0x3F);
    info_.antenna_mask = mask;
}
void FakeReader::SetBeep(bool on) {
    Exchange(0x40);
    info_.beep = on ? 1 : 0;
}

// StopWatch comes before the lock because it takes the same non-recursive mutex. It also joins the
// old thread, so on_event_ is not replaced while that thread may be calling it. The callback and
// stop_ must be set before the new thread starts, as Run reads them without the lock.
void FakeReader::StartWatch(const InventorySettings& settings, WatchFn on_event) {
    StopWatch();
    const std::lock_guard lock(watch_mutex_);
    on_event_ = std::move(on_event);
    stop_ = false;
    watch_ = std::thread([this, settings] { Run(settings); });
}

// Joins the thread, so Stopped has been delivered on return; the wait can last a whole round's
// sleep. The watch callback must not call this, or the thread would join itself. Without a running
// watch it does nothing harmful.
void FakeReader::StopWatch() {
    const std::lock_guard lock(watch_mutex_);
    stop_ = true;
    if (watch_.joinable()) watch_.join();
}

WatchCounters FakeReader::Counters() {
    return {rounds_.load(), 0, reconnects_.load()};
}

// Runs on the watch thread. The table is local, so it needs no lock, and a restarted watch reports
// its tags as appeared again. Connected comes first, even if the link is already lost, and Stopped
// comes last.
void FakeReader::Run(InventorySettings settings) {
    struct Known {
        TagEntry entry;
        TagRead last;
    };
    std::map<std::string, Known> table;
    auto now = [] { return NowMs(); };
    auto emit = [&](WatchEvent::Type type, const TagRead& read, const TagEntry& entry) {
        WatchEvent event;
        event.type = type;
        event.time_ms = now();
        event.tag = read;
        event.entry = entry;
        on_event_(event);
    };
    WatchEvent connected;
    connected.type = WatchEvent::Type::Connected;
    connected.time_ms = now();
    on_event_(connected);
    bool was_lost = false;
    while (!stop_) {
        if (field_->lost()) {
            // Reports an outage once, however many passes it lasts, so attempt stays at 1. A link
            // lost and restored between two passes goes unreported.
            if (!was_lost) {
                was_lost = true;
                WatchEvent lost;
                lost.type = WatchEvent::Type::Lost;
                lost.time_ms = now();
                lost.error = "link_closed";
                on_event_(lost);
                lost.type = WatchEvent::Type::Reconnecting;
                lost.attempt = 1;
                on_event_(lost);
            }
        } else {
            if (was_lost) {
                was_lost = false;
                ++reconnects_;
                WatchEvent back;
                back.type = WatchEvent::Type::Reconnected;
                back.time_ms = now();
                on_event_(back);
            }
            std::vector<std::pair<std::string, FakeTag>> present;
            {
                // Copies the tags so that the mutex is free again before the callbacks run; a
                // callback may then use the field without a deadlock.
                const std::lock_guard lock(field_->mutex);
                for (const auto& [epc, tag] : field_->tags) {
                    if (tag.present) present.emplace_back(epc, tag);
                }
            }
            const std::int64_t t = now();
            try {
                Exchange(0x01);
            } catch (const ReaderFailure&) {
                // This also skips the sleep and the gone check, so the loop looks at the link
                // again at once.
                continue;  // lost just now: the next pass reports it
            }
            for (const auto& [epc, tag] : present) {
                // Antenna n is bit n-1, and a mask of 0 lets every antenna through. With mask 5,
                // antenna 2 gives 5 >> 1 & 1 = 0 and is skipped, while antenna 3 gives 5 >> 2 & 1
                // = 1 and is read.
                if (settings.antenna_mask != 0 &&
                    (settings.antenna_mask >> (tag.antenna - 1) & 1) == 0) {
                    continue;
                }
                TagRead read{epc, tag.rssi, tag.antenna, t};
                auto [it, inserted] = table.try_emplace(epc);
                Known& known = it->second;
                // True for a first sighting and for a return after Gone. Both start a fresh entry,
                // so count, peak rssi and antennas do not carry over from the earlier stay.
                const bool appeared = inserted || !known.entry.present;
                if (appeared) known.entry = TagEntry{t, t, 0, 0, 0, true};
                known.entry.last_seen_ms = t;
                ++known.entry.count;
                known.entry.peak_rssi = std::max(known.entry.peak_rssi, tag.rssi);
                known.entry.antennas |= 1U << (tag.antenna - 1);
                known.last = read;
                emit(appeared ? WatchEvent::Type::Appeared : WatchEvent::Type::Seen, read,
                     known.entry);
            }
            // Must follow the loop above, which refreshes last_seen_ms: after a long outage a tag
            // still in the field is then not reported gone. With gone_after_ms at 150, a tag last
            // seen at 1000 stays at 1149 and goes at 1150. Clearing present keeps Gone from being
            // repeated.
            for (auto& [epc, known] : table) {
                if (known.entry.present && t - known.entry.last_seen_ms >= settings.gone_after_ms) {
                    known.entry.present = false;
                    emit(WatchEvent::Type::Gone, known.last, known.entry);
                }
            }
            ++rounds_;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::max(settings.interval_ms, field_->round_ms.load())));
    }
    WatchEvent stopped;
    stopped.type = WatchEvent::Type::Stopped;
    stopped.time_ms = now();
    on_event_(stopped);
}

// Callers run this before they take the field's mutex, so a trace callback may use the field. The
// answer is traced before the tag is even looked up, so a refusal that follows does not show in
// it. A trace callback must not call SetTrace, which needs the same mutex.
void FakeReader::Exchange(std::uint8_t command) {
    if (field_->lost()) throw ReaderFailure("link_closed", "the link to the reader was lost");
    const std::lock_guard lock(trace_mutex_);
    if (!trace_) return;
    const std::uint8_t request[] = {0x04, 0x00, command, 0x00, 0x00};
    trace_(0, request, sizeof request, false);
    const std::uint8_t answer[] = {0x05, 0x00, command, 0x00, 0x00, 0x00};
    trace_(1, answer, sizeof answer, false);
}

// CRC word (left 0 here), PC word (the EPC's length in words in its top five bits), EPC.
Bytes FakeReader::EpcBank(const std::string& epc_hex) {
    const Bytes epc = *ParseHex(epc_hex);
    // An EPC of 24 hex digits is 12 bytes or 6 words, so this byte is 6 << 3 = 0x30 and the bank
    // is 16 bytes long.
    Bytes memory = {0x00, 0x00, static_cast<std::uint8_t>((epc.size() / 2) << 3), 0x00};
    memory.insert(memory.end(), epc.begin(), epc.end());
    return memory;
}

// Returns the first present match in the map's EPC order, as an iterator so that callers can erase
// or rename the entry.
std::map<std::string, FakeTag>::iterator FakeReader::Select(const Selector& tag) {
    auto& tags = field_->tags;
    auto match = [&](const std::pair<const std::string, FakeTag>& entry) {
        if (!entry.second.present) return false;
        switch (tag.kind) {
            case Selector::Kind::Any:
                return true;
            case Selector::Kind::Epc:
                return entry.first == Hex(tag.epc);
            case Selector::Kind::Mask: {
                const Bytes epc = *ParseHex(entry.first);
                // The CRC and PC words take the bank's first 32 bits, so bit address 0x20 is the
                // EPC's first bit. A lower address wraps to a huge number and fails the length
                // check below.
                const std::size_t first = static_cast<std::size_t>(tag.mask.bit_address - 0x20);
                for (int bit = 0; bit < tag.mask.bit_length; ++bit) {
                    const std::size_t at = first + static_cast<std::size_t>(bit);
                    if (at / 8 >= epc.size()) return false;
                    // Bits count from the top of a byte: mask bit 10 is in byte 1, shifted down by
                    // 5. A mask of length 0 matches any present tag.
                    const int want =
                        tag.mask.bytes[static_cast<std::size_t>(bit) / 8] >> (7 - bit % 8) & 1;
                    if ((epc[at / 8] >> (7 - at % 8) & 1) != want) return false;
                }
                return true;
            }
        }
        return false;
    };
    const auto found = std::find_if(tags.begin(), tags.end(), match);
    if (found == tags.end()) throw ReaderFailure("no_tag", "no tag answered");
    return found;
}

Bytes FakeReader::Read(const Selector& tag, int bank, int word_address, int word_count,
                       std::uint32_t password) {
    // Thrown ahead of the link check and as a logic_error, so handlers of ReaderFailure do not
    // catch it.
    if (field_->fail_unexpectedly) throw std::logic_error("an internal detail: 0xdeadbeef");
    Exchange(0x02);
    const std::lock_guard lock(field_->mutex);
    const auto found = Select(tag);
    const FakeTag& fake = found->second;
    if (fake.access_password != 0 && password != fake.access_password && bank == 0) {
        throw ReaderFailure("tag", "the tag refused: wrong or missing access password", 3);
    }
    const Bytes memory = bank == 2 ? fake.tid : bank == 3 ? fake.user : EpcBank(found->first);
    // Addresses and counts are in 16-bit words. Word 2, count 6 gives bytes 4 to 15, the whole EPC
    // of a 12-byte tag; count 7 would end at 18, past the 16 bytes, and is refused.
    const std::size_t from = static_cast<std::size_t>(word_address) * 2;
    const std::size_t length = static_cast<std::size_t>(word_count) * 2;
    if (from + length > memory.size()) {
        throw ReaderFailure("tag", "the tag refused: the memory overruns", 3);
    }
    return Bytes(memory.begin() + static_cast<std::ptrdiff_t>(from),
                 memory.begin() + static_cast<std::ptrdiff_t>(from + length));
}

void FakeReader::Write(const Selector& tag, int bank, int word_address, const Bytes& data,
                       std::uint32_t password) {
    Exchange(0x03);
    const std::lock_guard lock(field_->mutex);
    FakeTag& fake = Select(tag)->second;
    if (fake.access_password != 0 && password != fake.access_password) {
        throw ReaderFailure("tag", "the tag refused: wrong or missing access password", 3);
    }
    const std::size_t from = static_cast<std::size_t>(word_address) * 2;
    if (bank == 1) {
        // The EPC bank as a tag keeps it: the PC word's length bits say how much is EPC.
        auto found = Select(tag);
        Bytes memory = EpcBank(found->first);
        // Byte 2 is where the PC word starts, so the CRC word cannot be written. The upper end is
        // CRC, PC and 62 bytes of EPC, the 31 words that five length bits can express.
        if (from < 2 || from + data.size() > 2 + 2 + 62) {
            throw ReaderFailure("tag", "the tag refused: the memory overruns", 3);
        }
        if (from + data.size() > memory.size()) memory.resize(from + data.size());
        std::copy(data.begin(), data.end(), memory.begin() + static_cast<std::ptrdiff_t>(from));
        // The length is read after the copy, so a new PC word takes effect. Writing 0x2000 there
        // gives 0x20 >> 3 = 4 words and cuts a 12-byte EPC to 8; EPC bytes beyond the stated
        // length are dropped.
        const std::size_t words = memory[2] >> 3;
        memory.resize(4 + words * 2);
        // The EPC is the map key, so a new EPC means a new entry. The tag is copied before erase
        // destroys it, which also leaves fake dangling. A tag already stored under the new EPC is
        // replaced.
        FakeTag moved = found->second;
        field_->tags.erase(found);
        field_->tags[Hex(Bytes(memory.begin() + 4, memory.end()))] = moved;
        return;
    }
    if (bank != 3) throw ReaderFailure("tag", "the tag refused: that memory is locked", 4);
    if (from + data.size() > fake.user.size()) {
        throw ReaderFailure("tag", "the tag refused: the memory overruns", 3);
    }
    std::copy(data.begin(), data.end(), fake.user.begin() + static_cast<std::ptrdiff_t>(from));
}

// Swaps the EPC and keeps memory and passwords. A selector other than Any is refused before
// Exchange, so it leaves no trace.
void FakeReader::WriteEpc(const Selector& tag, const Bytes& epc, std::uint32_t password) {
    // As the reader API: the reader writes the first tag that answers, so only "any" names it.
    if (tag.kind != Selector::Kind::Any) {
        throw ReaderFailure("parameter", "the reader writes the first tag that answers");
    }
    Exchange(0x04);
    const std::lock_guard lock(field_->mutex);
    auto found = Select(tag);
    if (found->second.access_password != 0 && password != found->second.access_password) {
        throw ReaderFailure("tag", "the tag refused: wrong or missing access password", 3);
    }
    FakeTag moved = found->second;
    field_->tags.erase(found);
    field_->tags[Hex(epc)] = moved;
}

// Checks the password and changes nothing; area and action are ignored. Unlike Write, it compares
// even when the tag's password is 0, so a nonzero one is then refused.
void FakeReader::Lock(const Selector& tag, int, int, std::uint32_t password) {
    Exchange(0x06);
    const std::lock_guard lock(field_->mutex);
    const FakeTag& fake = Select(tag)->second;
    if (fake.access_password != password) {
        throw ReaderFailure("tag", "the tag refused: wrong or missing access password", 3);
    }
}

void FakeReader::Kill(const Selector& tag, std::uint32_t kill_password) {
    Exchange(0x05);
    const std::lock_guard lock(field_->mutex);
    auto found = Select(tag);
    // A kill password of 0 is refused even though it equals a tag's default, so a test must set a
    // nonzero one before Kill can succeed.
    if (kill_password == 0 || found->second.kill_password != kill_password) {
        throw ReaderFailure("tag", "the tag refused: wrong kill password", 3);
    }
    field_->tags.erase(found);
}

void FakeReader::SetTrace(TraceFn trace) {
    const std::lock_guard lock(trace_mutex_);
    trace_ = std::move(trace);
}

// The 50 ms limit lets done be tested again even when no event comes. LastId is read before that
// test, so an event arriving during it still ends the next wait. The last call covers a condition
// met right at the deadline.
bool WaitForGateway(Gateway& gateway, const std::function<bool()>& done, int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    std::uint64_t seen = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        gateway.events().WaitAfter(seen, std::chrono::milliseconds(50));
        seen = gateway.events().LastId();
    }
    return done();
}

ReaderOpener FakeOpener(std::map<std::string, std::shared_ptr<FakeField>> fields) {
    return [fields = std::move(fields)](const std::string& uri) -> std::unique_ptr<ReaderPort> {
        // For "fake:door" this looks up "door". Without a colon, npos + 1 wraps to 0 and the whole
        // text is looked up, but the prefix check then refuses it.
        const auto found = fields.find(uri.substr(uri.find(':') + 1));
        if (uri.rfind("fake:", 0) != 0 || found == fields.end()) {
            throw ReaderFailure("not_found", "no reader at " + uri);
        }
        if (found->second->failing_opens > 0) {
            --found->second->failing_opens;
            throw ReaderFailure("no_answer", "no answer from the reader at " + uri);
        }
        return std::make_unique<FakeReader>(found->second);
    };
}

}  // namespace velmora::gateway::testing

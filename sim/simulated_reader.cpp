/*
 * Answers host requests and runs active-mode rounds on one ReaderState. Handle asks the fault
 * plan, brings the field up to `now`, lets the command table fill a CommandContext and shapes its
 * frames into a Reply. ActiveRound needs no request: it goes through the tags, stores or sends
 * each sighting and shapes the frames likewise. Both hold the mutex throughout, and it is not
 * recursive, so a command handler must not call back into the locking methods.
 */
#include "sim/simulated_reader.h"

#include "sim/command_context.h"
#include "sim/field_model.h"
#include "sim/gen2_inventory.h"
#include "sim/wire_speed.h"

namespace velmora::sim {

SimulatedReader::SimulatedReader(const ReaderOptions& options) : state_(options) {
    PlaceScenario(state_, Clock::now());
}

void SimulatedReader::StartScenario(TimePoint origin) {
    std::lock_guard lock(mutex_);
    state_.field_origin = origin;
}

std::optional<Reply> SimulatedReader::Handle(const ParsedRequest& request, TimePoint now) {
    std::lock_guard lock(mutex_);
    const std::uint8_t own = state_.settings.address;
    // Any reader answers address 0xFF, and a bare self-test is not checked for an address. This
    // precedes the fault plan, so requests for another reader never reach it.
    if (!request.bare_self_test && request.address != own && request.address != 0xFF) {
        return std::nullopt;
    }
    const auto fault = faults_.Take(request.command);
    // Returns before the field update, the handler and the answer counter, so none of them sees
    // the request.
    if (fault && fault->usb_send_stall) {
        // The host's send never finished: the request did not reach the reader.
        Reply stalled;
        stalled.stall_send = true;
        return stalled;
    }
    UpdateField(state_, now);
    CommandContext ctx{state_, request, now};
    // The unknown command comes first, since the length limits are read from the entry. Handlers
    // can count on a Data size from min_data to max_data, both included.
    if (const CommandSpec* entry = ReaderCommands().Find(request.command); !entry) {
        ctx.Answer(status::kUnknownCommand);
    } else if (request.data.size() < entry->min_data || request.data.size() > entry->max_data) {
        ctx.Answer(status::kLengthError);
    } else {
        entry->handler(ctx);
    }
    ++state_.requests_answered;
    Reply reply = ShapeReply(ctx.frames, ctx.delay, fault, ctx.frame_times);
    // Chatter joins the first chunk and leaves with it; a reply without chunks sends none.
    if (!ctx.chatter.empty() && !reply.chunks.empty()) {
        Bytes& first = reply.chunks.front().bytes;
        first.insert(first.begin(), ctx.chatter.begin(), ctx.chatter.end());
    }
    reply.baud_index = ctx.baud_change;
    return reply;
}

unsigned SimulatedReader::StreamWireRate() {
    if (!state_.options.wire_speed) return 0;
    if (state_.options.wire_baud) return state_.options.wire_baud;
    std::lock_guard lock(mutex_);
    return BaudRateOfIndex(state_.settings.baud_index);
}

bool SimulatedReader::ActiveModeRunning() {
    std::lock_guard lock(mutex_);
    const ReaderSettings& s = state_.settings;
    return s.work_mode == work_mode::kActive ||
           (s.work_mode == work_mode::kTrigger && s.trigger_input);
}

Milliseconds SimulatedReader::ActiveInterval() {
    std::lock_guard lock(mutex_);
    const std::uint8_t interval = state_.settings.inventory_interval;
    // A setting of 0 counts as 1, so the interval is at least 100 ms; 5 gives 500 ms.
    return Milliseconds(100 * (interval == 0 ? 1 : interval));
}

Reply SimulatedReader::ActiveRound(TimePoint now, Microseconds* duration) {
    std::lock_guard lock(mutex_);
    UpdateField(state_, now);
    if (duration) *duration = Microseconds(0);
    std::vector<Microseconds> times;
    const ReaderSettings& s = state_.settings;
    const auto when = state_.clock.Read(now);
    // Each test rules out one setting, so a value other than these two both buffers and sends.
    const bool to_buffer = s.auto_output != auto_output::kLinkOnly;
    const bool to_link = s.auto_output != auto_output::kBufferOnly;
    std::vector<Bytes> frames;
    auto sighting = [&](std::uint8_t kind, const Bytes& id, std::uint8_t antenna,
                        std::uint8_t rssi) {
        TagInfoRecord record;
        if (to_buffer) {
            // The buffer returns its running count, which the sent frame then carries; without the
            // buffer every frame says 1.
            record = state_.tag_info.Record(kind, id, antenna, rssi, when);
        } else {
            record = TagInfoRecord{kind, antenna, when, rssi, 1, id};
        }
        if (to_link)
            frames.push_back(BuildAnswer(s.address, kActiveModeCommand, 0, record.Encode()));
    };
    if (s.tag_type == tag_type::kIso6b) {
        for (const Iso6bTag& tag : state_.field.iso6b) {
            if (!TagField::Answers(tag, s.antenna_mask)) continue;
            sighting(2, Bytes(tag.uid.begin(), tag.uid.end()), tag.antenna, tag.rssi);
        }
    } else {
        InventoryRequest request;
        if (s.mask_block[3] != 0) request.mask = TagMask::Parse(s.mask_block);
        if (s.tid_length != 0)
            request.tid = std::array<std::uint8_t, 2>{s.tid_address, s.tid_length};
        const InventoryRound round = RunGen2Inventory(state_, request, now);
        for (std::size_t i = 0; i < round.records.size(); ++i) {
            const Bytes& record = round.records[i];
            // Leaves out the record's first and last byte: 14 bytes give a 12-byte id.
            const Bytes id(record.begin() + 1, record.end() - 1);
            if (round.timed) {
                // Each tag's record leaves as it is read, with its antenna and this read's RSSI.
                sighting(1, id, round.antennas[i], record.back());
                // Keeps `times` in step with `frames`: one entry per frame sent, none when the
                // link gets nothing.
                if (to_link) times.push_back(round.read_at[i]);
            } else {
                sighting(1, id, round.tags[i]->antenna, round.tags[i]->rssi);
            }
        }
        if (duration) *duration = round.duration;
    }
    return ShapeReply(frames, Microseconds(0), std::nullopt, times);
}

}  // namespace velmora::sim

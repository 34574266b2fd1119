/*
 * Converts events to spool records and back, with both functions handling the fields in the same
 * order, so a change to one needs the same change in the other.
 */
#include "gateway/mqtt/spool.h"

namespace velmora::gateway::mqtt {

spool::Record EventRecord(const Event& event) {
    spool::Record record;
    record.key = event.reader;
    std::string& bytes = record.bytes;
    bytes.reserve(30 + event.type.size() + event.json.size());
    spool::PutLe(bytes, event.id, 8);
    spool::PutLe(bytes, event.sequence, 8);
    spool::PutLe(bytes, static_cast<std::uint64_t>(event.time_ms), 8);
    // Cut to 65535 bytes so that the two-byte length always agrees with the text written after it.
    const std::string_view type = std::string_view(event.type).substr(0, 0xFFFF);
    spool::PutLe(bytes, type.size(), 2);
    bytes += type;
    bytes += event.json;
    return record;
}

std::optional<Event> RecordEvent(const spool::Record& record) {
    spool::FieldReader reader(record.bytes);
    Event event;
    event.reader = record.key;
    event.id = reader.Number(8);
    event.sequence = reader.Number(8);
    event.time_ms = static_cast<std::int64_t>(reader.Number(8));
    event.type = reader.Text(2);
    event.json = reader.Rest();
    // Completeness is tested once, after all fields are read, and before the event is handed out.
    if (!reader.Complete()) return std::nullopt;
    return event;
}

bool Spool::Next(Event& event, std::uint64_t& index) {
    spool::Record record;
    // Loops past undecodable records, so false means the underlying spool returned nothing more.
    while (spool_.Next(record, index)) {
        if (auto decoded = RecordEvent(record)) {
            event = std::move(*decoded);
            return true;
        }
        skipped_bytes_ += record.bytes.size();
    }
    return false;
}

}  // namespace velmora::gateway::mqtt

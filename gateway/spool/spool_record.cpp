/*
 * Turns a record into one self-checking run of bytes and back. EncodeRecord builds the payload,
 * then puts a header of fixed size in front whose checksum depends on the length, the index and
 * the payload. Reading takes two steps: DecodeHeader tells the caller how many payload bytes to
 * expect, and DecodePayload checks them against that header before parsing. No state is kept
 * between calls.
 */
#include "gateway/spool/spool_record.h"

#include <array>

namespace velmora::gateway::spool {
namespace {

// Entry n is what eight shift steps make of the byte n, so Crc32 can take a whole byte per lookup.
// Byte 0x80 shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t Get(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Reads the fields of a payload front to back; any read past the end marks it bad.
class PayloadReader {
  public:
    explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Number(int count) {
        if (!Have(count)) return 0;
        const auto value = Get(reinterpret_cast<const unsigned char*>(bytes_.data()) + at_, count);
        at_ += count;
        return value;
    }
    std::string Text(int length_bytes) {
        const auto length = static_cast<std::size_t>(Number(length_bytes));
        if (!Have(length)) return {};
        std::string text(bytes_.substr(at_, length));
        at_ += length;
        return text;
    }
    bool Complete() const { return good_ && at_ == bytes_.size(); }

  private:
    // A failure sticks: once good_ is false, every later read yields 0 or an empty string, so a
    // caller can read all fields and ask Complete once. at_ moves only after a successful check,
    // so the subtraction cannot wrap.
    bool Have(std::size_t count) {
        good_ = good_ && bytes_.size() - at_ >= count;
        return good_;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

}  // namespace

// Inverting on entry and on exit lets calls be chained: Crc32(b, Crc32(a)) equals the checksum of
// a followed by b.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const char c : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string EncodeRecord(const Record& record, std::uint64_t index) {
    std::string payload;
    payload.reserve(40 + record.key.size() + record.kind.size() + record.bytes.size());
    Put(payload, record.id, 8);
    Put(payload, record.sequence, 8);
    Put(payload, static_cast<std::uint64_t>(record.time_ms), 8);
    // A key or kind is cut to 65535 bytes so that its two-byte length matches the text written
    // after it.
    const std::string_view key = std::string_view(record.key).substr(0, 0xFFFF);
    const std::string_view kind = std::string_view(record.kind).substr(0, 0xFFFF);
    Put(payload, key.size(), 2);
    payload += key;
    Put(payload, kind.size(), 2);
    payload += kind;
    Put(payload, record.bytes.size(), 4);
    payload += record.bytes;

    std::string covered;
    Put(covered, payload.size(), 4);
    Put(covered, index, 8);
    const std::uint32_t crc = Crc32(payload, Crc32(covered));

    std::string encoded;
    encoded.reserve(kRecordHeaderBytes + payload.size());
    Put(encoded, kRecordMagic, 4);
    encoded += covered;
    Put(encoded, crc, 4);
    encoded += payload;
    return encoded;
}

// Needs kRecordHeaderBytes readable bytes; the fields start at offsets 0, 4, 8 and 16.
std::optional<RecordHeader> DecodeHeader(const unsigned char* bytes) {
    if (Get(bytes, 4) != kRecordMagic) return std::nullopt;
    RecordHeader header;
    header.payload_bytes = static_cast<std::uint32_t>(Get(bytes + 4, 4));
    header.index = Get(bytes + 8, 8);
    header.crc = static_cast<std::uint32_t>(Get(bytes + 16, 4));
    if (header.payload_bytes > kMaxRecordPayload) return std::nullopt;
    return header;
}

std::optional<Record> DecodePayload(const RecordHeader& header, std::string_view payload) {
    std::string covered;
    Put(covered, header.payload_bytes, 4);
    Put(covered, header.index, 8);
    if (payload.size() != header.payload_bytes || Crc32(payload, Crc32(covered)) != header.crc) {
        return std::nullopt;
    }
    PayloadReader reader(payload);
    Record record;
    record.id = reader.Number(8);
    record.sequence = reader.Number(8);
    record.time_ms = static_cast<std::int64_t>(reader.Number(8));
    record.key = reader.Text(2);
    record.kind = reader.Text(2);
    record.bytes = reader.Text(4);
    // A matching checksum does not prove the layout: lengths that overrun the payload or leave
    // bytes over are refused here.
    if (!reader.Complete()) return std::nullopt;
    return record;
}

}  // namespace velmora::gateway::spool

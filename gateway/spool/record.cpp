/*
 * Turns a record into checksummed bytes and back. EncodeRecord writes a 20-byte little-endian
 * header (magic, payload length, index, CRC) and then the payload: a two-byte key length, the key
 * and the body. Decoding takes two steps, so a caller can read the fixed header, learn the
 * payload's size and then fetch it for DecodePayload. Only the key and the body are stored; the
 * other Record fields come back with their defaults.
 */
#include "gateway/spool/record.h"

#include <array>

namespace velmora::gateway::spool {
namespace {

// Each entry is the CRC-32 remainder of one byte value, worked out bit by bit at compile time.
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

// Starts at the last byte, the most significant: 34 12 gives 0x12, then 0x1234.
std::uint64_t Get(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool FieldReader::Have(std::size_t count) {
    // Subtracting keeps a huge `count` from overflowing a sum. A failure sticks, so later reads
    // fail too.
    good_ = good_ && bytes_.size() - at_ >= count;
    return good_;
}

std::uint64_t FieldReader::Number(int count) {
    if (!Have(static_cast<std::size_t>(count))) return 0;
    const auto value = Get(reinterpret_cast<const unsigned char*>(bytes_.data()) + at_, count);
    at_ += static_cast<std::size_t>(count);
    return value;
}

std::string FieldReader::Text(int length_bytes) {
    const auto length = static_cast<std::size_t>(Number(length_bytes));
    if (!Have(length)) return {};
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
}

std::string FieldReader::Rest() {
    if (!good_) return {};
    std::string rest(bytes_.substr(at_));
    at_ = bytes_.size();
    return rest;
}

// Inverting on entry and exit lets a result be passed back as `crc` to continue over more bytes.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    crc = ~crc;
    for (const char c : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string EncodeRecord(const Record& record, std::uint64_t index, std::uint32_t magic) {
    // Longer keys are cut to 65535 bytes, the most a two-byte length can state.
    const std::string_view key = std::string_view(record.key).substr(0, 0xFFFF);
    std::string payload;
    payload.reserve(2 + key.size() + record.bytes.size());
    PutLe(payload, key.size(), 2);
    payload += key;
    payload += record.bytes;

    std::string covered;
    PutLe(covered, payload.size(), 4);
    PutLe(covered, index, 8);
    // Covers the length and the index as well as the payload, so a record with either altered
    // fails the check in DecodePayload.
    const std::uint32_t crc = Crc32(payload, Crc32(covered));

    std::string bytes;
    bytes.reserve(kRecordHeaderBytes + payload.size());
    PutLe(bytes, magic, 4);
    bytes += covered;
    PutLe(bytes, crc, 4);
    bytes += payload;
    return bytes;
}

std::optional<RecordHeader> DecodeHeader(const unsigned char* bytes, std::uint32_t magic) {
    if (Get(bytes, 4) != magic) return std::nullopt;
    RecordHeader header;
    header.payload_bytes = static_cast<std::uint32_t>(Get(bytes + 4, 4));
    header.index = Get(bytes + 8, 8);
    header.crc = static_cast<std::uint32_t>(Get(bytes + 16, 4));
    // Bounds the length before a caller sizes a buffer by it.
    if (header.payload_bytes > kMaxRecordPayload) return std::nullopt;
    return header;
}

std::optional<Record> DecodePayload(const RecordHeader& header, std::string_view payload) {
    std::string covered;
    PutLe(covered, header.payload_bytes, 4);
    PutLe(covered, header.index, 8);
    if (payload.size() != header.payload_bytes || Crc32(payload, Crc32(covered)) != header.crc) {
        return std::nullopt;
    }
    FieldReader reader(payload);
    Record record;
    record.key = reader.Text(2);
    record.bytes = reader.Rest();
    if (!reader.Complete()) return std::nullopt;
    return record;
}

}  // namespace velmora::gateway::spool

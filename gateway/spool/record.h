// One record of a spool file:
//   u32 magic | u32 payload length | u64 record index | u32 CRC-32 | payload
// payload: u16 key length | key | the record's bytes (the rest)
// All integers little-endian. The magic names the spool's owner (each output has its own), so a
// directory given to the wrong output is never read as its records. The CRC-32 (IEEE) covers the
// length, the index and the payload, so a torn or overwritten record is recognised and never
// handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::gateway::spool {

// What a spool keeps: opaque bytes under a short key (an output's own routing: a reader, a
// subject, a topic). Keys longer than 65535 bytes are cut.
struct Record {
    std::string key;
    std::string bytes;
};

inline constexpr std::size_t kRecordHeaderBytes = 20;
inline constexpr std::uint32_t kMaxRecordPayload = 16u * 1024 * 1024;

// Four ASCII letters as the magic number of a spool's records.
constexpr std::uint32_t Magic(const char (&letters)[5]) {
    return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8 |
           std::uint32_t(std::uint8_t(letters[2])) << 16 |
           std::uint32_t(std::uint8_t(letters[3])) << 24;
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// The bytes of a record (header included).
std::string EncodeRecord(const Record& record, std::uint64_t index, std::uint32_t magic);

struct RecordHeader {
    std::uint32_t payload_bytes = 0;
    std::uint64_t index = 0;
    std::uint32_t crc = 0;
};

// The header, or nothing when the magic or the length cannot belong to a record.
std::optional<RecordHeader> DecodeHeader(const unsigned char* bytes, std::uint32_t magic);

// The record of a payload whose CRC matches the header, or nothing.
std::optional<Record> DecodePayload(const RecordHeader& header, std::string_view payload);

// Little-endian fields, for the owners that lay out their bytes (PutLe appends).
void PutLe(std::string& out, std::uint64_t value, int bytes);

// Reads little-endian fields front to back; a read past the end marks it bad.
class FieldReader {
  public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t Number(int count);
    std::string Text(int length_bytes);  // a length of length_bytes, then the text
    std::string Rest();
    bool Complete() const { return good_ && at_ == bytes_.size(); }

  private:
    bool Have(std::size_t count);
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool good_ = true;
};

}  // namespace velmora::gateway::spool

// One record (record.h) as the spool file holds it:
//   u32 magic "VMQ1" | u32 payload length | u64 record index | u32 CRC-32 | payload
// payload: u64 id | u64 sequence | i64 time_ms | u16 + key | u16 + kind | u32 + bytes
// (the layout the MQTT output's spools were first written in, so those still open).
// All integers little-endian. The CRC-32 (IEEE) covers the length, the index and the payload,
// so a torn or overwritten record is recognised and never handed out as an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gateway/spool/record.h"

namespace velmora::gateway::spool {

inline constexpr std::size_t kRecordHeaderBytes = 20;
inline constexpr std::uint32_t kRecordMagic = 0x31514D56;  // "VMQ1"
inline constexpr std::uint32_t kMaxRecordPayload = 16u * 1024 * 1024;

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// The bytes of a record in the file (header included).
std::string EncodeRecord(const Record& record, std::uint64_t index);

struct RecordHeader {
    std::uint32_t payload_bytes = 0;
    std::uint64_t index = 0;
    std::uint32_t crc = 0;
};

// The header, or nothing when the magic or the length cannot belong to a record.
std::optional<RecordHeader> DecodeHeader(const unsigned char* bytes);

// The record of a payload whose CRC matches the header, or nothing.
std::optional<Record> DecodePayload(const RecordHeader& header, std::string_view payload);

}  // namespace velmora::gateway::spool

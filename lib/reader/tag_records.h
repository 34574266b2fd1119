// The tag records readers send, parsed once into velmora_tag:
//  - Gen2 record (inventories 0x01, 0x00, 0x0F and the tag buffer 0x72): L (1 byte: number of
//    ID bytes), ID (L bytes: the EPC, or the TID words the inventory asked for), RSSI (1).
//    The records of an answer lie back to back; each frame's frame byte is the mask of the
//    antennas its records were read on (a reader that scans antenna by antenna sends each
//    antenna's reads in frames of their own).
//  - Tag-information record (active mode, 0x43): tag kind (1 Gen2, 2 ISO 18000-6B), antenna
//    number, the clock when last seen (6 bytes: year - 2000, month, day, hour, minute,
//    second), RSSI, read count (2 bytes, high first), L, ID (L bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include <velmora/reader.h>

namespace velmora::reader {

// The antenna number (1-based) when `mask` names exactly one antenna, else 0.
std::uint8_t SingleAntenna(std::uint8_t mask) noexcept;

// One data frame of an inventory answer: where its records end in the answer's joined tag
// data, and its frame byte.
struct FrameByte {
    std::size_t end = 0;
    std::uint8_t byte = 0;
};
// An answer of 6000 bytes holds at most this many frames (8 bytes at least each).
inline constexpr std::size_t kMaxAnswerFrames = 750;

// The frame bytes of the data frames at the front of `answer` (an inventory's frames, back to
// back, as they arrived) whose tag data make up the first `tag_data_length` bytes of the joined
// tag data, at most `capacity` of them. Returns how many.
std::size_t InventoryFrameBytes(const std::uint8_t* answer, std::size_t count,
                                std::size_t tag_data_length, FrameByte* out,
                                std::size_t capacity) noexcept;

struct RecordContext {
    std::uint8_t antennaMask = 0;  // the answer's frame byte (the last frame's)
    bool idIsTid = false;          // the inventory asked for TID words
    std::int64_t timeMs = 0;       // when the answer arrived
    // With these, each record takes the frame byte of the frame it came in.
    const FrameByte* frames = nullptr;
    std::size_t frameCount = 0;
};

// Parses the Gen2 records in `data`. Up to `capacity` go to `tags`; returns how many
// complete records there are. A record that runs past the end is not counted.
std::size_t ParseGen2Records(const std::uint8_t* data, std::size_t length,
                             const RecordContext& context, velmora_tag* tags,
                             std::size_t capacity) noexcept;

// A round over several antennas answers with a frame per antenna, each with its own frame
// byte, while the records come joined. Gives each of the `count` tags parsed from the joined
// records the antenna of the frame it came in (`antenna`; `antenna_mask` stays the round's),
// walking the answer's frames (`bytes`, `length`) as the joining walk did (checked frames of the
// inventory train). Returns false, and changes nothing, when the frames do not hold exactly `count`
// records.
bool AssignFrameAntennas(const std::uint8_t* bytes, std::size_t length, std::uint8_t code,
                         velmora_tag* tags, std::size_t count) noexcept;

// One tag-information record at `data`: false when it is shorter than it says.
// `*used` is the record's length.
bool ParseTagInfoRecord(const std::uint8_t* data, std::size_t length, std::int64_t time_ms,
                        velmora_active_record* record, std::size_t* used) noexcept;

// The records of the active-mode frames in `bytes` (Len, Adr, 0xEE, Status 0, a record, CRC,
// one frame per tag). Frames that fail their CRC, or carry no record, are passed over;
// bytes before a frame start are skipped. Up to `capacity` go to `records`; returns how
// many there are. `*consumed` is where a frame cut off at the end starts (the bytes before
// it are done with).
std::size_t ParseActiveFrames(const std::uint8_t* bytes, std::size_t length, std::int64_t time_ms,
                              velmora_active_record* records, std::size_t capacity,
                              std::size_t* consumed) noexcept;

}  // namespace velmora::reader

// Status bytes the simulated reader answers with, and the tag error codes it puts in Data[0]
// under Status 0xFC.
#pragma once

#include <cstdint>

namespace velmora::sim {

namespace status {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kInventoryDone = 0x01;   // final frame of an inventory or buffer read
inline constexpr std::uint8_t kMoreFrames = 0x03;      // more frames of this answer follow
inline constexpr std::uint8_t kNoTag = 0xFB;           // no tag in the field answers the request
inline constexpr std::uint8_t kTagError = 0xFC;        // the tag reported an error: Data[0]
inline constexpr std::uint8_t kLengthError = 0xFD;     // the request's Len does not fit its Cmd
inline constexpr std::uint8_t kUnknownCommand = 0xFE;  // the reader does not know the Cmd
inline constexpr std::uint8_t kParameterError = 0xFF;  // a parameter value out of range
}  // namespace status

namespace tag_error {
inline constexpr std::uint8_t kOther = 0x00;          // e.g. a kill with a zero kill password
inline constexpr std::uint8_t kNotSupported = 0x01;   // the tag's chip lacks the function
inline constexpr std::uint8_t kWrongPassword = 0x02;  // insufficient privileges: password wrong
inline constexpr std::uint8_t kMemoryOverrun = 0x03;  // address or length past the end
inline constexpr std::uint8_t kMemoryLocked = 0x04;   // the memory is locked against this
}  // namespace tag_error

}  // namespace velmora::sim

// The library's own result codes (the public header names them for callers).
#pragma once

namespace velmora::link {

inline constexpr int kOk = 0x00;
inline constexpr int kNoActiveData = 0x0E;
inline constexpr int kCommError = 0x30;
inline constexpr int kCrcError = 0x31;
inline constexpr int kAlreadyOpen = 0x35;
inline constexpr int kInvalidHandle = 0x37;
inline constexpr int kTagErrorStatus = 0xFC;
inline constexpr int kCmdMismatch = 0xEE;
inline constexpr int kParameterError = 0xFF;

}  // namespace velmora::link

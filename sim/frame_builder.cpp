/*
 * Lays out answer and request frames and closes each with a CRC over everything before it, Len
 * included.
 */
#include "sim/frame_builder.h"

#include "codecs/frame/crc.h"

namespace velmora::sim {

Bytes BuildAnswer(std::uint8_t address, std::uint8_t command, std::uint8_t status, ByteView data) {
    const std::size_t data_size = data.size() < kMaxAnswerData ? data.size() : kMaxAnswerData;
    Bytes frame;
    frame.reserve(data_size + 6);
    // Len counts the bytes after itself: 2 data bytes give Len 7 in a frame of 8 bytes.
    frame.push_back(static_cast<std::uint8_t>(data_size + 5));
    frame.push_back(address);
    frame.push_back(command);
    frame.push_back(status);
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data_size));
    // AppendCrc gets a bare pointer, so room for the two CRC bytes must exist before the call.
    frame.resize(frame.size() + 2);
    link::AppendCrc(frame.data(), frame.size() - 2);
    return frame;
}

Bytes BuildRequest(std::uint8_t address, std::uint8_t command, const Bytes& data) {
    // Without a Status byte one more data byte fits: 251 + 4 = 255.
    const std::size_t data_size = data.size() < 251 ? data.size() : 251;
    Bytes frame;
    frame.push_back(static_cast<std::uint8_t>(data_size + 4));
    frame.push_back(address);
    frame.push_back(command);
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data_size));
    frame.resize(frame.size() + 2);
    link::AppendCrc(frame.data(), frame.size() - 2);
    return frame;
}

}  // namespace velmora::sim

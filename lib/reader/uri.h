// Reader URIs: which link a reader is on and the query keys that go with it.
//   serial:/dev/ttyUSB0?baud=57600&address=0x00    serial:COM3
//   tcp://192.168.1.190:6000   tcp://[fe80::1%eth0]:6000   tcp://reader-7.local:6000
//   usb:0    sim:    sim:?tags=FILE&fault=cmd=0x21,silent
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::reader {

enum class Scheme : std::uint8_t { Serial, Tcp, Usb, Sim };

inline constexpr std::uint16_t kDefaultTcpPort = 6000;

struct ReaderUri {
    Scheme scheme = Scheme::Sim;
    std::string path;  // serial: the device
    std::string host;  // tcp: a name, an IPv4 address, or an IPv6 address with its %zone
    std::uint16_t port = kDefaultTcpPort;
    int usbIndex = 0;
    std::uint32_t baud = 57600;  // serial
    std::uint8_t address = 0xFF;
    // sim: every other query key, in order, for the simulator's own parser.
    std::vector<std::pair<std::string, std::string>> simKeys;
};

// Parses `text`. False with a one-line message naming the part that is wrong.
bool ParseReaderUri(std::string_view text, ReaderUri* uri, std::string* message);

// The baud index of the reader for a rate (0, 1, 2, 5, 6), or -1 when it has none.
int BaudIndexOf(std::uint32_t baud) noexcept;

}  // namespace velmora::reader

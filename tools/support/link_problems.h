// What the tool looks at around an open, to say more than "cannot open": whether a device path
// is a serial device at all, whether a TCP peer closed the connection at once, and a host's
// IPv4 address.
#pragma once

#include <string>
#include <vector>

namespace velmora::tool {

// The first IPv4 address of `host` as dotted-decimal text; throws a Failure when there is none.
std::string ResolveIpv4(const std::string& host);
// Why a device path cannot be opened, before an open is tried; empty when it looks usable.
std::string DeviceProblem(const std::string& path);
// Why an open of a character device failed (busy, no terminal); empty when nothing tells.
std::string OpenProblem(const std::string& path);
#ifndef _WIN32
// What a TCP peer that gave no byte to the identification did: "the connection was closed by
// the peer", or empty when it kept the connection open in silence.
std::string TcpPeerSilence(const std::string& host, int port);
// What a second, short connection to a TCP peer finds within 0.5 s after it sends `request`
// (nothing when empty): closed at once, or the first bytes the peer sends back.
struct TcpPeerProbe {
    bool closed = false;
    std::vector<unsigned char> bytes;
};
TcpPeerProbe ProbeTcpPeer(const std::string& host, int port,
                          const std::vector<unsigned char>& request);
#endif

// The failures of an open that both kinds of session report alike (exit status 1).
// A TCP peer that gave the identification no byte: `closed` says it closed the connection
// (from TcpPeerSilence), empty when it kept it open in silence.
[[noreturn]] void ThrowSilentTcpPeer(const std::string& where, const std::string& closed,
                                     int result);
[[noreturn]] void ThrowTcpUnreachable(const std::string& where, int result);
[[noreturn]] void ThrowNoSerialReader(const std::string& path, int baud, unsigned address,
                                      int result);
// `exchanged`: a request went out (a reader is there but did not answer).
[[noreturn]] void ThrowNoUsbReader(bool exchanged);

}  // namespace velmora::tool

// Reader URIs: what each form gives, and the message that names the wrong part.
#include <gtest/gtest.h>

#include <string>

#include "reader/uri.h"

namespace velmora::reader {
namespace {

// One accepted URI and the fields it must give. Fields that its scheme does not use hold 0 or an
// empty string and are not compared.
struct Good {
    const char* text;
    Scheme scheme;
    const char* where;  // path or host
    // The port for Tcp, the device index for Usb.
    int port_or_index;
    std::uint32_t baud;
    int address;
};

class GoodUri : public ::testing::TestWithParam<Good> {};

TEST_P(GoodUri, Parses) {
    const Good& c = GetParam();
    ReaderUri uri;
    std::string message;
    ASSERT_TRUE(ParseReaderUri(c.text, &uri, &message)) << message;
    EXPECT_EQ(uri.scheme, c.scheme);
    EXPECT_EQ(uri.address, c.address);
    // Only the fields that belong to the scheme are checked, so what the parser leaves in the
    // others is not fixed by these tests.
    switch (c.scheme) {
        case Scheme::Serial:
            EXPECT_EQ(uri.path, c.where);
            EXPECT_EQ(uri.baud, c.baud);
            break;
        case Scheme::Tcp:
            EXPECT_EQ(uri.host, c.where);
            EXPECT_EQ(uri.port, c.port_or_index);
            break;
        case Scheme::Usb:
            EXPECT_EQ(uri.usbIndex, c.port_or_index);
            break;
        case Scheme::Sim:
            break;
    }
}

// The short forms pin the defaults: 57600 baud, address 0xFF, port 6000 and USB index 0. An IPv6
// zone may be written with a bare % or as %25, and both give fe80::1%eth0.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodUri,
    ::testing::Values(
        Good{"serial:/dev/ttyUSB0?baud=57600&address=0x00", Scheme::Serial, "/dev/ttyUSB0", 0,
             57600, 0},
        Good{"serial:COM3", Scheme::Serial, "COM3", 0, 57600, 0xFF},
        Good{"serial:///dev/serial/by-id/usb-x%20y?baud=115200", Scheme::Serial,
             "/dev/serial/by-id/usb-x y", 0, 115200, 0xFF},
        Good{"tcp://192.168.1.190:6000", Scheme::Tcp, "192.168.1.190", 6000, 0, 0xFF},
        Good{"tcp://[fe80::1%eth0]:6000", Scheme::Tcp, "fe80::1%eth0", 6000, 0, 0xFF},
        Good{"tcp://[fe80::1%25eth0]:4001", Scheme::Tcp, "fe80::1%eth0", 4001, 0, 0xFF},
        Good{"tcp://[::1]:7", Scheme::Tcp, "::1", 7, 0, 0xFF},
        Good{"tcp://reader-7.local:6000?address=0", Scheme::Tcp, "reader-7.local", 6000, 0, 0},
        Good{"tcp://localhost", Scheme::Tcp, "localhost", 6000, 0, 0xFF},
        Good{"tcp://localhost:6000/", Scheme::Tcp, "localhost", 6000, 0, 0xFF},
        Good{"usb:0", Scheme::Usb, "", 0, 0, 0xFF}, Good{"usb:3", Scheme::Usb, "", 3, 0, 0xFF},
        Good{"usb:", Scheme::Usb, "", 0, 0, 0xFF}, Good{"sim:", Scheme::Sim, "", 0, 0, 0xFF},
        Good{"sim:?address=5", Scheme::Sim, "", 0, 0, 5}));

TEST(SimUri, PassesItsOwnKeysOnInOrder) {
    ReaderUri uri;
    std::string message;
    // The query must be split at & before %26 is decoded, or the first value would end at
    // "/tmp/a". A pair is split at its first = only, so "cmd=0x21,silent" stays whole.
    ASSERT_TRUE(ParseReaderUri("sim:?tags=/tmp/a%26b.json&fault=cmd=0x21,silent&fault=crc", &uri,
                               &message));
    // The key "fault" comes twice and both values are kept, so the keys have to stay a list; a map
    // would lose one.
    ASSERT_EQ(uri.simKeys.size(), 3u);
    EXPECT_EQ(uri.simKeys[0].first, "tags");
    EXPECT_EQ(uri.simKeys[0].second, "/tmp/a&b.json");
    EXPECT_EQ(uri.simKeys[1].second, "cmd=0x21,silent");
    EXPECT_EQ(uri.simKeys[2].second, "crc");
}

struct Bad {
    const char* text;
    const char* named;  // the part the message must name
};

class BadUri : public ::testing::TestWithParam<Bad> {};

TEST_P(BadUri, IsRefusedNamingTheWrongPart) {
    ReaderUri uri;
    std::string message;
    EXPECT_FALSE(ParseReaderUri(GetParam().text, &uri, &message));
    // Looks for a part of the message only, so the wording around it can change as long as the
    // wrong part is still quoted.
    EXPECT_NE(message.find(GetParam().named), std::string::npos) << message;
}

// Several rows sit just outside a range: port 0 and 65536, address 256, USB index 256. The address
// fe80::1:6000 is refused without brackets because its last group could be a port or part of the
// address. An option of another scheme is refused too, such as baud on tcp.
INSTANTIATE_TEST_SUITE_P(
    Forms, BadUri,
    ::testing::Values(
        Bad{"", "no scheme"}, Bad{"/dev/ttyUSB0", "no scheme"}, Bad{"ftp://x", "scheme 'ftp'"},
        Bad{"serial:", "device is missing"}, Bad{"serial:/dev/ttyS0?baud=1234", "'1234'"},
        Bad{"serial:/dev/ttyS0?address=256", "'256'"},
        Bad{"serial:/dev/ttyS0?parity=even", "'parity'"}, Bad{"tcp:1.2.3.4:6000", "'//'"},
        Bad{"tcp://", "host is missing"}, Bad{"tcp://:6000", "host is missing"},
        Bad{"tcp://1.2.3.4:0", "port '0'"}, Bad{"tcp://1.2.3.4:65536", "port '65536'"},
        Bad{"tcp://1.2.3.4:60x0", "port '60x0'"}, Bad{"tcp://[::1:6000", "no ']'"},
        Bad{"tcp://[::1]6000", "'6000'"}, Bad{"tcp://[zz::1]:6000", "'[zz::1]'"},
        Bad{"tcp://fe80::1:6000", "in brackets"}, Bad{"tcp://host name:1", "'host name'"},
        Bad{"tcp://h:1/path", "path '/path'"}, Bad{"tcp://h:1?baud=9600", "'baud'"},
        Bad{"usb:x", "'x'"}, Bad{"usb:256", "'256'"}, Bad{"sim:foo", "'foo'"},
        Bad{"sim:?=1", "no key"}, Bad{"serial:/dev/a%zz", "%XX"}));

// The indexes have a gap, with 38400 at 2 and 57600 at 5, so they can't be had by counting the
// rates tested here. A rate outside the table gives -1.
TEST(BaudIndex, FollowsTheReadersTable) {
    EXPECT_EQ(BaudIndexOf(9600), 0);
    EXPECT_EQ(BaudIndexOf(38400), 2);
    EXPECT_EQ(BaudIndexOf(57600), 5);
    EXPECT_EQ(BaudIndexOf(115200), 6);
    EXPECT_EQ(BaudIndexOf(14400), -1);
}

}  // namespace
}  // namespace velmora::reader

// The one option parser of the simulated readers: command-line keys and the sim: URI query.
#include "sim/sim_config.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

TEST(SimConfig, TakesEachOptionAndRefusesWhatItCannotWithTheOptionAndValue) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
        const char* message;  // part of the refusal
    };
    // The port rows test both sides of each limit: 1023 and 1024, 65535 and 65536, with 0 as the
    // one exception below the range. "6000x" shows that digits followed by other characters are
    // refused whole. Address 0xFF is refused because it is the broadcast address, and 0x10 shows
    // that hex is taken.
    const Case cases[] = {
        {"tcp", "80", false, "--tcp 80: takes a port from 1024 to 65535, or 0 for any free port"},
        {"tcp", "1023", false, "1024 to 65535"},
        {"tcp", "65536", false, "1024 to 65535"},
        {"tcp", "1024", true, ""},
        {"tcp", "65535", true, ""},
        {"tcp", "0", true, ""},
        {"tcp", "6000x", false, "1024 to 65535"},
        {"readers", "0", false, "--readers 0: takes a whole number from 1 to 64"},
        {"readers", "4", true, ""},
        {"listen", "0.0.0.0", true, ""},
        {"listen", "localhost", false, "dotted IPv4"},
        {"listen", "1.2.3.256", false, "dotted IPv4"},
        {"listen", "1.2.3", false, "dotted IPv4"},
        {"address", "0xFF", false, "0 to 254"},
        {"address", "0x10", true, ""},
        {"scan-time", "256", false, "0 to 255"},
        {"wire-baud", "57600", true, ""},
        {"wire-baud", "10", false, "300 to 4000000"},
        {"realistic", "maybe", false, "is a flag"},
        {"fault", "cmd=0x21,sometimes", false, "fault item not understood: sometimes"},
        {"serial-guard", "56", false, "takes 2 hex bytes"},
        {"antennas", "9", false, "1 to 8"},
        {"colour", "red", false, "unknown option \"colour\""},
    };
    for (const Case& c : cases) {
        // A fresh config for each row keeps the rows independent of their order.
        SimConfig config;
        std::string error;
        EXPECT_EQ(SetSimOption(config, c.key, c.value, &error), c.ok) << c.key << " " << c.value;
        if (!c.ok) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
}

TEST(SimConfig, AUriQueryFillsTheSameStruct) {
    SimConfig config;
    std::string error;
    // The query covers the spelling rules at once: a leading question mark, %20 and %3D decoded,
    // wire_baud for wire-baud, and a bare key for a flag. Only the first equals sign separates key
    // from value, so a fault may hold more of them.
    ASSERT_TRUE(
        ParseSimQuery("?scenario=/tmp/dock%20door.json&seed=7&realistic=1&wire_baud=9600"
                      "&fault=cmd%3D0x21,times%3D1,silent&fault=crc&no-tags",
                      config, &error))
        << error;
    EXPECT_EQ(config.scenario, "/tmp/dock door.json");
    EXPECT_EQ(config.reader.seed, 7u);
    // Lets BuildReaders tell a seed the user chose from a default, which gives way to the
    // scenario's seed.
    EXPECT_TRUE(config.seed_given);
    // The single flag `realistic` sets both this and the wire speed.
    EXPECT_TRUE(config.reader.timed_inventory);
    EXPECT_TRUE(config.reader.wire_speed);
    EXPECT_EQ(config.reader.wire_baud, 9600u);
    // A repeated key adds to the list instead of replacing the earlier fault, and the commas stay
    // within one entry.
    EXPECT_EQ(config.faults, (std::vector<std::string>{"cmd=0x21,times=1,silent", "crc"}));
    EXPECT_TRUE(config.no_tags);
    SimConfig uri;
    // The query may also come with the sim: scheme still in front.
    ASSERT_TRUE(ParseSimQuery("sim:?readers=2&address=0x05", uri, &error)) << error;
    EXPECT_EQ(uri.readers, 2u);
    EXPECT_EQ(uri.address, 0x05);
    EXPECT_FALSE(ParseSimQuery("seed=x", config, &error));
    EXPECT_NE(error.find("--seed x"), std::string::npos) << error;
    // Defaults keep a reader that answers at once, every tag every time.
    const SimConfig plain;
    EXPECT_FALSE(plain.reader.timed_inventory || plain.reader.wire_speed || plain.reader.scenario);
    EXPECT_EQ(plain.listen, "127.0.0.1");
}

TEST(SimConfig, SeveralReadersOnTcpMustFitThePortRange) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimQuery("tcp=65534&readers=2", config, &error));
    // Readers take consecutive ports: two from 65534 end at 65535, which just fits, while a third
    // would need 65536.
    EXPECT_TRUE(CheckSimConfig(config, &error));
    // The value 3 is valid by itself, so setting it succeeds; only CheckSimConfig looks at port
    // and reader count together.
    ASSERT_TRUE(SetSimOption(config, "readers", "3", &error));
    EXPECT_FALSE(CheckSimConfig(config, &error));
    EXPECT_NE(error.find("would pass port 65535"), std::string::npos) << error;
    // With port 0 there is no first port to count from, so the limit does not apply.
    ASSERT_TRUE(SetSimOption(config, "tcp", "0", &error));  // any free ports
    EXPECT_TRUE(CheckSimConfig(config, &error));
}

}  // namespace
}  // namespace velmora::sim

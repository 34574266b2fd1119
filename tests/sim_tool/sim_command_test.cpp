// `velmora sim` run as a process: what it refuses (exit 2, one message naming the option, or
// the tag and key of a tag file), several readers each on its own line, and a scenario.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tool_process.h"

namespace velmora::cli_testing {
namespace {

// The returned file already holds the text and has no open descriptor: mkstemp only reserves a
// unique name, its descriptor is closed, and the stream opens the file again by name. The
// temporary stream is destroyed at the end of its statement, which flushes the text before the
// tool can read it.
std::string TempFile(const std::string& text) {
    // This is an array and not a pointer to a literal, because mkstemp writes the chosen name over
    // the six X characters.
    char name[] = "/tmp/velmora-sim-test-XXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    std::ofstream(name) << text;
    return name;
}

TEST(SimCommand, RefusesWhatItCannotServeWithExitTwoAndOneMessage) {
    const std::string bad_tags =
        TempFile(R"({"gen2": [{"epc": "0102"}, {"epc": "0A0B", "rssi": 300}]})");
    const std::string typo = TempFile(R"({"gen2": [{"epcc": "0102"}]})");
    const std::string list = TempFile(R"([{"epc": "0102"}])");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The messages are matched as substrings, so a row quotes only the part that matters. In the
    // row with three readers from port 65534, the ports would be 65534, 65535 and 65536, and the
    // last one is out of range.
    const Case cases[] = {
        {{"sim", "--tcp", "80"},
         "--tcp 80: takes a port from 1024 to 65535, or 0 for any free port"},
        {{"sim", "--tags", bad_tags}, "gen2[1] (EPC 0A0B): \"rssi\" is 300"},
        {{"sim", "--tags", typo}, "gen2[0]: unknown key \"epcc\""},
        {{"sim", "--tags", list}, "must be one object"},
        {{"sim", "--antennas", "2", "--tags",
          TempFile(R"({"gen2": [{"epc": "01", "antenna": 3}]})")},
         "\"epc\" must be"},  // the EPC's own fault comes first
        {{"sim", "--antennas", "2", "--tags",
          TempFile(R"({"gen2": [{"epc": "0102", "antenna": 3}]})")},
         "gen2[0] (EPC 0102): \"antenna\" is 3: it takes a whole number from 1 to 2"},
        {{"sim", "--scenario", "/nonexistent/dock.json"},
         "scenario /nonexistent/dock.json: cannot open it"},
        {{"sim", "--readers", "3", "--tcp", "65534"}, "would pass port 65535"},
        {{"sim", "--listen", "example.org", "--tcp", "0"}, "dotted IPv4"},
        {{"sim", "--tcp", "0", "--pty"}, "not both"},
    };
    for (const Case& c : cases) {
        const Finished done = RunTool(c.args, 10000);
        EXPECT_EQ(done.status, 2) << c.args.back() << ": " << done.err;
        // Given position 0, rfind can match only at the very start, so this is a starts-with test.
        EXPECT_EQ(done.err.rfind("velmora sim: ", 0), 0u) << done.err;
        EXPECT_NE(done.err.find(c.message), std::string::npos) << c.args.back() << ": " << done.err;
        // A refused command must leave stdout empty, so that a script reading it never takes an
        // error for a result.
        EXPECT_TRUE(done.out.empty()) << done.out;
    }
}

TEST(SimCommand, SeveralReadersEachOnItsOwnLineAndEachItsOwn) {
    Background sim({"sim", "--readers", "3", "--tcp", "0", "--realistic"});
    std::vector<std::string> where;
    // With --tcp 0 the ports are not known beforehand, so they are read from the lines the
    // simulator prints. Dropping the four characters of "tcp " leaves host:port, the form the
    // client's --tcp option is given below.
    for (int i = 0; i < 3; ++i) {
        const std::string line = sim.ReadLine();
        ASSERT_EQ(line.rfind("tcp 127.0.0.1:", 0), 0u) << line;
        where.push_back(line.substr(4));
    }
    // Each has its own state: a new address on the second reader leaves the others alone.
    EXPECT_EQ(RunTool({"--tcp", where[1], "config", "--set-address", "0x22"}).status, 0);
    for (int i = 0; i < 3; ++i) {
        const Finished info = RunTool({"--tcp", where[i], "info", "--json"});
        EXPECT_EQ(info.status, 0) << info.err;
        // The address was set as 0x22 and the JSON shows it in decimal, hence 34.
        const bool moved = info.out.find("\"reader_address\":34") != std::string::npos;
        EXPECT_EQ(moved, i == 1) << info.out;
    }
    // The readers have to stay up until the last query is done, so the simulator is interrupted
    // only here.
    const Finished stopped = sim.Interrupt();
    EXPECT_EQ(stopped.status, 0) << stopped.err;
}

TEST(SimCommand, ASecondSimulatorOnAPortInUseIsRefused) {
    Background first({"sim", "--tcp", "0"});
    const std::string line = first.ReadLine();
    ASSERT_EQ(line.rfind("tcp 127.0.0.1:", 0), 0u) << line;
    // The text after the last colon is the port alone, which is what sim --tcp is given.
    const std::string port = line.substr(line.rfind(':') + 1);
    // The first simulator must still be running here, or the port would be free again; it is
    // interrupted only after the second has ended.
    const Finished second = RunTool({"sim", "--tcp", port}, 10000);
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
    EXPECT_EQ(first.Interrupt().status, 0);
}

TEST(SimCommand, ServesAScenarioOnAPty) {
    Background sim(
        {"sim", "--scenario", VELMORA_SIM_SCENARIO_DIR "/dock_door.json", "--seed", "3"});
    const std::string line = sim.ReadLine();
    // What follows "pty " is the device path that is passed to --port below, so the prefix is
    // asserted before the line is cut.
    ASSERT_EQ(line.rfind("pty /dev/", 0), 0u) << line;
    // Before 2 s only the shelf's five tags are there.
    const Finished early = RunTool({"--port", line.substr(4), "inventory"});
    EXPECT_EQ(early.status, 0) << early.err;
    EXPECT_NE(early.out.find("5 tags"), std::string::npos) << early.out;
    EXPECT_EQ(early.out.find("E28011700000020A"), std::string::npos) << early.out;
    EXPECT_EQ(sim.Interrupt().status, 0);
}

}  // namespace
}  // namespace velmora::cli_testing

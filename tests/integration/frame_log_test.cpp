// The frame log end to end: with "writelog.txt" in the current directory when the link
// opens, every frame sent and every chunk received against the simulated reader lands in the
// per-minute .log file; passwords are masked; without the switch file nothing is written.
#include <unistd.h>
#include <velmora.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/frame/crc.h"
#include "sim/fault.h"
#include "tests/support/sim/sim_link.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct LogLine {
    std::string file;
    std::string stamp;  // "HH:MM"
    char direction = 0;
    std::vector<std::string> bytes;  // "0A", "**"
};

// A fresh temporary directory as the current directory for the test's lifetime.
class InTemporaryDirectory : public ::testing::TestWithParam<SimLinkTransport> {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "velmora-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        fs::current_path(directory_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }

    std::vector<fs::path> LogFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(directory_))
            if (entry.path().extension() == ".log") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::vector<LogLine> ReadLog() const {
        static const std::regex kLine(
            R"(^\[(\d\d):(\d\d):\d\d \d\d\d\]; ([WR]) ; ((?:[0-9A-F*]{2} )*); $)");
        std::vector<LogLine> lines;
        for (const fs::path& file : LogFiles()) {
            EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d{10}\.log)")))
                << file;
            std::ifstream in(file);
            std::string text;
            while (std::getline(in, text)) {
                std::smatch m;
                EXPECT_TRUE(std::regex_match(text, m, kLine)) << text;
                if (m.empty()) continue;
                LogLine line{file.filename().string(), m[1].str() + m[2].str(), m[3].str()[0], {}};
                // The minute of the line is the minute of its file.
                EXPECT_EQ(line.stamp, line.file.substr(6, 4));
                std::istringstream hex(m[4].str());
                for (std::string byte; hex >> byte;)
                    line.bytes.push_back(byte);
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    // The flag of a handle is decided at the end of each open and kept by the close, so an
    // open logs its own identification by the flag an earlier open of the handle left. One
    // open and close without the switch file leaves it off; what that open logged goes.
    void SwitchOffFromEarlierOpens(SimLink& link) {
        ASSERT_EQ(link.Open(), 0);
        ASSERT_EQ(link.Close(), 0);
        for (const fs::path& file : LogFiles())
            fs::remove(file);
    }

    fs::path previous_;
    fs::path directory_;
};

Bytes ToBytes(const std::vector<std::string>& hex) {
    Bytes out;
    for (const std::string& h : hex)
        out.push_back(static_cast<std::uint8_t>(std::stoul(h, nullptr, 16)));
    return out;
}

std::string Joined(const std::vector<std::string>& hex) {
    std::string out;
    for (const std::string& h : hex)
        out += h + " ";
    return out;
}

// Open (identification), a serial number read whose answer comes in pieces of 4 bytes, and
// a read with tag 1's access password 11 11 00 01.
void RunCommands(SimLink& link) {
    ASSERT_EQ(link.Open(), 0);
    link.reader().faults().Add(*sim::ParseFaultRule("cmd=0x4C,times=1,split=4:40"));
    unsigned char address = link.address();
    unsigned int serial = 0;
    ASSERT_EQ(GetSeriaNo(&address, &serial, link.handle()), 0);
    const Bytes epc =
        link.reader().WithState([](sim::ReaderState& s) { return s.field.gen2.at(1).Epc(); });
    const unsigned char password[4] = {0x11, 0x11, 0x00, 0x01};
    unsigned char words[4] = {};
    unsigned int error_code = 0;
    ASSERT_EQ(ReadData_G2(&address, epc.data(), 6, 0 /* Reserved */, 2, 2, password, 0, nullptr, 0,
                          nullptr, words, &error_code, link.handle()),
              0);
    EXPECT_EQ(Bytes(words, words + 4), Bytes(password, password + 4));
    EXPECT_EQ(link.Close(), 0);
}

TEST_P(InTemporaryDirectory, SwitchFileLogsEveryFrameSentAndEveryChunkReceived) {
    {
        SimLink link(GetParam());
        SwitchOffFromEarlierOpens(link);
        std::ofstream("writelog.txt") << "on";
        RunCommands(link);
    }
    const std::vector<LogLine> lines = ReadLog();
    ASSERT_FALSE(lines.empty());

    // The switch is probed once the open identified the reader, so the open's own exchange
    // is not in the log.
    std::vector<LogLine> sent;
    for (const LogLine& line : lines)
        if (line.direction == 'W') sent.push_back(line);
    if (GetParam() == SimLinkTransport::kUsb) {
        EXPECT_TRUE(sent.empty());  // a USB send is never logged
    } else {
        ASSERT_EQ(sent.size(), 2u);
        const Bytes serial = ToBytes(sent[0].bytes);
        ASSERT_EQ(serial.size(), 5u);
        EXPECT_EQ(serial[2], 0x4C);
        EXPECT_TRUE(link::FrameCrcIntact(serial.data(), serial.size()));
        // ReadData_G2: Len, Adr, Cmd, ENum, EPC (12), Mem, WordPtr, Num, password, CRC.
        const std::string read = Joined(sent[1].bytes);
        EXPECT_EQ(sent[1].bytes.size(), 25u);
        EXPECT_EQ(read.substr(6, 3), "02 ");
        EXPECT_EQ(read.substr(3 * 19, 12), "** ** ** ** ");
        EXPECT_EQ(read.find("11 11 00 01"), std::string::npos);
    }

    // Every received byte is in some "R;" line, in order: the two answers back to back.
    Bytes stream;
    std::vector<std::size_t> chunk_sizes;
    for (const LogLine& line : lines) {
        if (line.direction != 'R') continue;
        const Bytes chunk = ToBytes(line.bytes);
        EXPECT_FALSE(chunk.empty());
        chunk_sizes.push_back(chunk.size());
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    std::size_t used = 0;
    const auto frames = CutFrames(stream, &used);
    EXPECT_EQ(used, stream.size());
    ASSERT_EQ(frames.size(), 2u);
    const std::uint8_t commands[2] = {0x4C, 0x02};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(link::FrameCrcIntact(frames[i].data(), frames[i].size()));
        EXPECT_EQ(frames[i][2], commands[i]);
    }
    // The serial-number answer (10 bytes) came in pieces of 4, 4 and 2: one line each.
    ASSERT_GE(chunk_sizes.size(), 4u);
    EXPECT_EQ(chunk_sizes[0], 4u);
    EXPECT_EQ(chunk_sizes[1], 4u);
    EXPECT_EQ(chunk_sizes[2], 2u);
}

TEST_P(InTemporaryDirectory, WithoutTheSwitchFileNoLogIsWritten) {
    {
        SimLink link(GetParam());
        SwitchOffFromEarlierOpens(link);
        RunCommands(link);
    }
    EXPECT_TRUE(LogFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, InTemporaryDirectory,
                         ::testing::Values(SimLinkTransport::kPty, SimLinkTransport::kTcp,
                                           SimLinkTransport::kUsb),
                         [](const auto& param) { return NameOf(param.param); });

}  // namespace
}  // namespace velmora::testing

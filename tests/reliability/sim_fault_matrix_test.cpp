// The fault matrix on the real OS paths: the library over a pseudo-terminal and over
// loopback TCP to the simulated reader, whose fault rules spoil one answer at a time. For
// every command that uses a receive operation, against every fault: the result, nothing
// written to the caller when a single-frame command fails, and a good exchange right after
// on the same link. The exact limits are the fake clock's matter (fault_matrix_test.cpp);
// here the waits are real, so a silent answer costs the full limit.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "sim/fault.h"
#include "tests/reliability/sim_links.h"

namespace velmora::testing {
namespace {

constexpr std::uint8_t kReader = 0x05;
constexpr int kPtyPort = 80;
constexpr int kFail = VELMORA_ERR_COMM;
// The result depends on how many of the bytes the host read at once (below): 0 or kFail.
constexpr int kAsTheBytesCame = -1;
constexpr int kCrc = VELMORA_ERR_CRC;
constexpr int kEcho = VELMORA_ERR_CMD_MISMATCH;
constexpr int kNotSerial = VELMORA_ERR_INVALID_HANDLE;

enum Fault {
    kEveryByte,
    kBadCrc,
    kWrongEcho,
    kGarbageBefore,
    kGarbageAfter,
    kSilence,
    kPeerCloses,
    kFaults
};
constexpr const char* kFaultNames[kFaults] = {
    "EveryByte", "BadCrc", "WrongEcho", "GarbageBefore", "GarbageAfter", "Silence", "PeerCloses"};

// A four-byte frame with Status 0xFB: in front of a train it is walked as one more frame.
const sim::Bytes kGarbage = {0x03, 0x00, 0x01, 0xFB};

struct Outputs {
    static constexpr std::uint8_t kFill = 0xA5;
    Outputs() { area.fill(kFill); }
    unsigned char* At(std::size_t offset) { return area.data() + offset; }
    bool Untouched() const {
        for (const std::uint8_t b : area)
            if (b != kFill) return false;
        return true;
    }
    alignas(8) std::array<std::uint8_t, 6200> area{};
};

struct Operation {
    const char* name;
    std::uint8_t cmd;
    bool outputsOnSuccessOnly;  // a single-frame command: nothing written unless it succeeds
    int good;                   // the result of an unspoilt exchange
    std::function<int(Outputs&, unsigned char* address, int handle)> run;
    // Results per fault, over a pty and over TCP.
    std::array<int, kFaults> pty;
    std::array<int, kFaults> tcp;
};

int Information(Outputs& o, unsigned char* a, int h) {
    auto* version = reinterpret_cast<unsigned short*>(o.At(0));
    return GetReaderInformation(a, version, o.At(8), o.At(9), o.At(10), o.At(11), o.At(12),
                                o.At(13), o.At(14), o.At(15), o.At(16), o.At(17), h);
}

int Inventory(Outputs& o, unsigned char* a, int h) {
    return Inventory_G2(a, 0x04, 0x01, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, o.At(0),
                        o.At(6000), reinterpret_cast<unsigned int*>(o.At(6008)),
                        reinterpret_cast<unsigned int*>(o.At(6016)), h);
}

int BufferInventory(Outputs& o, unsigned char* a, int h) {
    return InventoryBuffer_G2(a, 0x04, 0x01, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                              reinterpret_cast<unsigned int*>(o.At(0)),
                              reinterpret_cast<unsigned int*>(o.At(8)), h);
}

int ReadBuffer(Outputs& o, unsigned char* a, int h) {
    return ReadBuffer_G2(a, reinterpret_cast<unsigned int*>(o.At(6000)),
                         reinterpret_cast<unsigned int*>(o.At(6008)), o.At(0), h);
}

int TagBufferInfo(Outputs& o, unsigned char* a, int h) {
    return GetTagBufferInfo(a, o.At(0), reinterpret_cast<int*>(o.At(6000)), h);
}

const std::vector<Operation>& Operations() {
    // Every frame of a multi-frame answer is checked for its CRC and reCmd before it is
    // used (gen2/frame_walk.h), so a spoilt train ends its walk with 0x31 or 0xEE. The
    // garbage is a frame of its own to the receive (Len 3, Status 0xFB), too short to hold
    // a CRC: in front of a train it is passed over by the receive and then fails the
    // walk's CRC check; behind an inventory it is a final frame (Status neither 3 nor 4)
    // that fails the same check after the tags before it were taken, behind a buffer read
    // it is not final (only Status 1 is), so that read never ends. The tag-buffer answer
    // here is one Status 0 frame, which carries no record and so is not checked: its walk
    // looks at that Status only while nothing has come behind the frame (so garbage behind
    // it keeps it waiting), and is complete as soon as the Status byte is in, so an answer
    // arriving byte by byte completes at four bytes, which the command refuses as shorter
    // than six (0x30) when the host read them one by one, and is whole (0) when a pause of the
    // host's (a loaded machine) let two or more come in one read. A single frame with
    // bytes in front or behind never completes; AutoTable reads one byte at a time on
    // serial links, so bytes behind its frame come too late to matter there. The AT
    // receive passes over bytes in front.
    static const std::vector<Operation> operations = {
        {"GetReaderInformation",
         0x21,
         true,
         0,
         Information,
         {0, kCrc, kEcho, kFail, kFail, kFail, kFail},
         {0, kCrc, kEcho, kFail, kFail, kFail, kFail}},
        {"Inventory_G2",
         0x01,
         false,
         1,
         Inventory,
         {1, kCrc, kEcho, kCrc, kCrc, kFail, kFail},
         {1, kCrc, kEcho, kCrc, kCrc, kFail, kFail}},
        {"InventoryBuffer_G2",
         0x18,
         false,
         0,
         BufferInventory,
         {0, kCrc, kEcho, kFail, kFail, kFail, kFail},
         {0, kCrc, kEcho, kFail, kFail, kFail, kFail}},
        {"ReadBuffer_G2",
         0x72,
         false,
         1,
         ReadBuffer,
         {1, kCrc, kEcho, kCrc, kFail, kFail, kFail},
         {1, kCrc, kEcho, kCrc, kFail, kFail, kFail}},
        {"GetTagBufferInfo",
         0x43,
         false,
         0,
         TagBufferInfo,
         {kAsTheBytesCame, 0, 0, kCrc, kFail, kFail, kFail},
         {kAsTheBytesCame, 0, 0, kCrc, kFail, kFail, kFail}},
        {"AutoTable",
         0x63,
         true,
         0,
         [](Outputs&, unsigned char* a, int h) { return AutoTable(a, h); },
         {0, kCrc, kEcho, kFail, 0, kFail, kFail},
         {0, kCrc, kEcho, kFail, kFail, kFail, kFail}},
        {"ChangeATMode",
         0x4D,
         true,
         0,
         [](Outputs&, unsigned char* a, int h) { return ChangeATMode(a, 0, h); },
         {0, kCrc, kEcho, 0, kFail, kFail, kFail},
         {kNotSerial, kNotSerial, kNotSerial, kNotSerial, kNotSerial, kNotSerial, kNotSerial}},
    };
    return operations;
}

sim::FaultRule Rule(std::uint8_t cmd, Fault fault) {
    sim::FaultRule rule;
    rule.command = cmd;
    rule.remaining = 1;
    switch (fault) {
        case kEveryByte:
            rule.split_size = 1;
            rule.split_pause = sim::Milliseconds{1};
            break;
        case kBadCrc:
            rule.bad_crc = true;
            break;
        case kWrongEcho:
            rule.recmd = static_cast<std::uint8_t>(cmd ^ 0x40);
            break;
        case kGarbageBefore:
            rule.before = kGarbage;
            break;
        case kGarbageAfter:
            rule.after = kGarbage;
            break;
        case kSilence:
            rule.silence = true;
            break;
        case kPeerCloses:
            rule.silence = true;
            rule.close_connection = true;
            break;
        case kFaults:
            break;
    }
    return rule;
}

struct Cell {
    SimTransport transport;
    std::size_t operation;
    Fault fault;
};

class SimFaultMatrix : public ::testing::TestWithParam<Cell> {};

TEST_P(SimFaultMatrix, ResultNothingWrittenAndTheLinkRecovers) {
    const Cell cell = GetParam();
    const Operation& op = Operations()[cell.operation];
    sim::ReaderOptions options;
    options.calibration_run = sim::Milliseconds{100};
    SimLink link(cell.transport, kPtyPort, kReader, options);
    ASSERT_TRUE(link.ok());
    if (op.cmd == 0x72) {  // something in the reader's buffer to read
        Outputs fill;
        unsigned char address = kReader;
        ASSERT_EQ(BufferInventory(fill, &address, link.handle()), 0);
    }

    link.reader().faults().Add(Rule(op.cmd, cell.fault));
    Outputs outputs;
    unsigned char address = kReader;
    const int result = op.run(outputs, &address, link.handle());
    const auto& expected = cell.transport == SimTransport::Pty ? op.pty : op.tcp;
    if (expected[cell.fault] == kAsTheBytesCame) {
        EXPECT_TRUE(result == 0 || result == kFail) << result;
    } else {
        EXPECT_EQ(result, expected[cell.fault]);
    }
    if (op.outputsOnSuccessOnly && result != op.good) {
        EXPECT_TRUE(outputs.Untouched()) << "an output was written";
    }

    if (cell.fault == kPeerCloses) {
        // A dropped connection is not noticed as such: the caller closes and opens again.
        ASSERT_EQ(link.Close(), 0);
        ASSERT_EQ(link.Open(), 0);
    }
    // Bytes still on their way (an answer cut short by its walk) arrive, and the next
    // request's purge drops them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Outputs next;
    EXPECT_EQ(op.run(next, &address, link.handle()),
              cell.transport == SimTransport::Tcp && op.cmd == 0x4D ? kNotSerial : op.good)
        << "the exchange after the fault";
}

std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    for (const SimTransport transport : {SimTransport::Pty, SimTransport::Tcp}) {
        for (std::size_t i = 0; i < Operations().size(); ++i) {
            for (int f = 0; f < kFaults; ++f) {
                if (f == kPeerCloses && transport != SimTransport::Tcp) continue;
                if (Operations()[i].cmd == 0x4D && transport == SimTransport::Tcp && f != 0)
                    continue;  // the AT receive refuses TCP whatever comes
                cells.push_back({transport, i, static_cast<Fault>(f)});
            }
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Sim, SimFaultMatrix, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& c) {
                             return std::string(c.param.transport == SimTransport::Pty ? "Pty_"
                                                                                       : "Tcp_") +
                                    Operations()[c.param.operation].name + "_" +
                                    kFaultNames[c.param.fault];
                         });

}  // namespace
}  // namespace velmora::testing

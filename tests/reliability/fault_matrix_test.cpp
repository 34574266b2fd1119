// The fault matrix: every receive operation, through a command that uses it where one
// exists, against every kind of bad answer, on a scripted serial link and a scripted TCP
// link, whose fake clock makes each time limit exact. For every cell: the result code, the time the
// call took when it fails at a limit, nothing written to the caller on failure, and a good exchange
// on the same link right after.
#include <velmora.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "codecs/frame/crc.h"
#include "link/link_table.h"
#include "tests/support/link_fixture.h"

namespace velmora::testing {
namespace {

// The caller's side of a call: every buffer the call gets is carved from one area filled
// with a pattern, so "nothing written" is one comparison.
struct Caller {
    static constexpr std::uint8_t kFill = 0xA5;
    Caller() { area.fill(kFill); }
    template <typename T = unsigned char>
    T* Take(std::size_t bytes = sizeof(T)) {
        auto* p = reinterpret_cast<T*>(area.data() + used);
        used += (bytes + 7) & ~std::size_t{7};
        return p;
    }
    bool Untouched() const {
        for (const std::uint8_t b : area)
            if (b != kFill) return false;
        return address == 0xFF;
    }

    unsigned char address = 0xFF;
    alignas(8) std::array<std::uint8_t, 8192> area{};
    std::size_t used = 0;
};

enum Fault {
    kOnTime,     // the last bytes 150 ms before the limit
    kLate,       // the last bytes 150 ms after the limit
    kEveryByte,  // one byte at a time, 1 ms apart
    kBadCrc,     // the last frame's CRC spoilt
    kWrongEcho,  // every frame answers another command (CRC intact)
    kGarbageBefore,
    kGarbageAfter,  // in the same read as the answer's end
    kSilence,
    kPeerCloses,  // TCP: the reader closed its end; every read returns at once with nothing
    kFaults
};
constexpr const char* kFaultNames[kFaults] = {"OnTime",       "Late",      "EveryByte",
                                              "BadCrc",       "WrongEcho", "GarbageBefore",
                                              "GarbageAfter", "Silence",   "PeerCloses"};

constexpr int kFail = VELMORA_ERR_COMM;

// How an operation behaves on one transport.
struct OnLink {
    std::uint32_t limitMs;   // overall limit
    bool limitReached;       // ends when the limit is reached rather than passed
    std::uint32_t noDataMs;  // 0: none
    std::uint32_t pauseMs;   // pause after each pass (the time check may run this late)
    std::array<int, kFaults> expected;
};

struct Operation {
    const char* name;
    std::vector<Bytes> frames;  // a good answer
    bool command;               // a command (outputs checked) rather than a bare receive
    std::function<int(Caller&, int handle)> run;
    OnLink serial;
    OnLink tcp;
};

constexpr int kNotSerial = VELMORA_ERR_INVALID_HANDLE;
constexpr std::array<int, kFaults> kRefusedOnTcp = {kNotSerial, kNotSerial, kNotSerial,
                                                    kNotSerial, kNotSerial, kNotSerial,
                                                    kNotSerial, kNotSerial, kNotSerial};

Bytes Tags(std::uint8_t count) {
    Bytes data{count};
    for (std::uint8_t i = 0; i < count; ++i) {
        data.push_back(4);
        data.insert(data.end(), {i, 0x11, 0x22, 0x33});
    }
    return data;
}

// A bare receive after a request, as the commands of the unlanded families do it.
std::function<int(Caller&, int)> BareReceive(int (*receive)(unsigned char*, int*, int)) {
    return [receive](Caller& caller, int handle) {
        unsigned char request[] = {0x04, 0xFF, 0x21, 0x19, 0x95};
        if (SendDataToPort(request, sizeof request, handle) != 0) return -100;
        return receive(caller.Take(6000), caller.Take<int>(), handle);
    };
}

constexpr int kCrc = VELMORA_ERR_CRC;
constexpr int kEcho = VELMORA_ERR_CMD_MISMATCH;
constexpr int kNone = -1;  // a fault that does not exist on the transport

// Serial limits are those of the serial receive; TCP ones those of the TCP receive (B is
// 1000 ms: the scan-time flag is down). Over TCP a frame gathers in large chunks, so bytes
// behind it arrive with it; a peer that closed gives nothing but returns at once, so the
// receive ends at its no-data limit.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"GetReaderInformation",
         {Response(0x00, 0x21, 0x00, Bytes(12, 0x11))},
         true,
         [](Caller& c, int h) {
             return GetReaderInformation(&c.address, c.Take<unsigned short>(), c.Take(), c.Take(),
                                         c.Take(), c.Take(), c.Take(), c.Take(), c.Take(), c.Take(),
                                         c.Take(), c.Take(), h);
         },
         {2000, false, 1000, 0, {0, kFail, 0, kCrc, kEcho, kFail, kFail, kFail, kNone}},
         {2000, false, 1000, 0, {0, kFail, 0, kCrc, kEcho, kFail, kFail, kFail, kFail}}},
        // GetDataFromPort2: on serial links one byte per read with a pause after each pass,
        // so bytes behind the frame are not read before it completes.
        {"AutoTable",
         {Response(0x00, 0x63, 0x00)},
         true,
         [](Caller& c, int h) { return AutoTable(&c.address, h); },
         {12000, true, 10000, 10, {0, kFail, 0, kCrc, kEcho, kFail, 0, kFail, kNone}},
         {2000, false, 1000, 0, {0, kFail, 0, kCrc, kEcho, kFail, kFail, kFail, kFail}}},
        // ATGetDataFromPort, selector 1: garbage before is passed over. Serial links only.
        {"ChangeATMode",
         {Response(0x00, 0x4D, 0x00)},
         true,
         [](Caller& c, int h) { return ChangeATMode(&c.address, 1, h); },
         {10000, false, 7000, 0, {0, kFail, 0, kCrc, kEcho, 0, kFail, kFail, kNone}},
         {0, false, 0, 0, kRefusedOnTcp}},
        // ATGetDataFromPort, selector 2.
        {"TransparentCMD",
         {Response(0x00, 0x4E, 0x00, {0x10, 0x20, 0x30})},
         true,
         [](Caller& c, int h) {
             unsigned char payload[3] = {1, 2, 3};
             return TransparentCMD(&c.address, 0x00, 3, payload, c.Take(), c.Take(250), h);
         },
         {10000, false, 7000, 0, {0, kFail, 0, kCrc, kEcho, 0, kFail, kFail, kNone}},
         {0, false, 0, 0, kRefusedOnTcp}},
        // The train receives walk garbage in front as one more frame, so it does not stop
        // them; the Status 0 walk does not need its last frame complete, so bytes behind it
        // do not stop it either. Bare receives check no CRC and no echo.
        {"GetInventoryDataFromPort1",
         {Response(0x00, 0x01, 0x03, Tags(3)), Response(0x00, 0x01, 0x01, Tags(2))},
         false,
         BareReceive(GetInventoryDataFromPort1),
         {7000, false, 1000, 0, {0, kFail, 0, 0, 0, 0, kFail, kFail, kNone}},
         {7000, false, 1500, 0, {0, kFail, 0, 0, 0, 0, kFail, kFail, kFail}}},
        {"GetBufferDataFromPort",
         {Response(0x00, 0x72, 0x03, Tags(2)), Response(0x00, 0x72, 0x01, Tags(1))},
         false,
         BareReceive(GetBufferDataFromPort),
         {5000, false, 1000, 0, {0, kFail, 0, 0, 0, 0, kFail, kFail, kNone}},
         {5000, false, 1500, 0, {0, kFail, 0, 0, 0, 0, kFail, kFail, kFail}}},
        {"GetDataFromPort_buff",
         {Response(0x00, 0x18, 0x00, {0x00, 0x07, 0x00, 0x20})},
         false,
         BareReceive(GetDataFromPort_buff),
         {2000, false, 0, 0, {0, kFail, 0, 0, 0, kFail, kFail, kFail, kNone}},
         {2000, false, 0, 0, {0, kFail, 0, 0, 0, kFail, kFail, kFail, kFail}}},
        {"GetDataFromPort1",
         {Response(0x00, 0x43, 0x01, Bytes(6, 0x22)), Response(0x00, 0x43, 0x00, Bytes(6, 0x23))},
         false,
         BareReceive(GetDataFromPort1),
         {6000, false, 2000, 0, {0, kFail, 0, 0, 0, 0, 0, kFail, kNone}},
         {6000, false, 2000, 0, {0, kFail, 0, 0, 0, 0, 0, kFail, kFail}}},
    };
    return operations;
}

Bytes Joined(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

const Bytes kGarbage = {0x02, 0x55, 0x66};

enum class Link { Serial, Tcp };

struct Cell {
    Link link;
    std::size_t operation;
    Fault fault;
};

class FaultMatrix : public ::testing::TestWithParam<Cell> {
  protected:
    static constexpr int kSerialPort = 3;
    static constexpr int kTcpPort = 6000;
    static constexpr const char* kReaderIp = "192.168.0.178";

    void SetUp() override {
        ResetLibraryState();
        ASSERT_EQ(OpenCurrentLink(), 0);
    }
    void TearDown() override { ResetLibraryState(); }

    bool tcp() const { return GetParam().link == Link::Tcp; }
    int handle() const { return tcp() ? kTcpPort : kSerialPort; }
    ScriptedPeer& reader() { return tcp() ? tcpReader : serialReader; }
    const Operation& op() const { return Operations()[GetParam().operation]; }
    const OnLink& onLink() const { return tcp() ? op().tcp : op().serial; }

    int OpenCurrentLink() {
        if (!tcp()) return OpenCom(kSerialPort, VELMORA_BAUD_57600);
        const int opened = OpenNet(kTcpPort, kReaderIp);
        link::Links().openFlag[kTcpPort] = 1;  // as OpenNetPort leaves it, so it closes
        return opened;
    }

    // Prepares the answer to the next request as the fault describes.
    void Script(Fault fault) {
        const Bytes good = Joined(op().frames);
        ScriptedPeer& peer = reader();
        switch (fault) {
            case kOnTime:
            case kLate: {
                const std::uint32_t limit = onLink().limitMs;
                const std::uint32_t last = fault == kOnTime ? limit - 150 : limit + 150;
                peer.AnswerNextWriteInChunks(
                    {Bytes(good.begin(), good.begin() + 1), Bytes(good.begin() + 1, good.end())},
                    {100, last - 100});
                break;
            }
            case kEveryByte: {
                std::vector<Bytes> bytes;
                for (const std::uint8_t b : good)
                    bytes.push_back({b});
                peer.AnswerNextWriteInChunks(bytes, std::vector<std::uint32_t>(bytes.size(), 1));
                break;
            }
            case kBadCrc: {
                Bytes bad = good;
                bad.back() ^= 0xFF;
                peer.AnswerNextWrite(bad, 10);
                break;
            }
            case kWrongEcho: {
                std::vector<Bytes> frames = op().frames;
                for (Bytes& f : frames) {
                    f[2] ^= 0x40;
                    link::AppendCrc(f.data(), f.size() - 2);
                }
                peer.AnswerNextWrite(Joined(frames), 10);
                break;
            }
            case kGarbageBefore:
                peer.AnswerNextWrite(Join({kGarbage, good}), 10);
                break;
            case kGarbageAfter:
                peer.AnswerNextWrite(Join({good, kGarbage}), 10);
                break;
            case kPeerCloses:
                peer.peerClosed = true;
                break;
            case kSilence:
            case kFaults:
                break;
        }
    }

    // When a failing call must have returned, by the limits of the operation.
    std::uint32_t FailTime(Fault fault) const {
        const OnLink& l = onLink();
        const std::uint32_t overall = l.limitReached ? l.limitMs : l.limitMs + 1;
        const bool nothing_came = fault == kSilence || fault == kPeerCloses;
        return nothing_came && l.noDataMs != 0 ? l.noDataMs + 1 : overall;
    }

    ScriptedPlatform platform;
    ScriptedPeer& serialReader = platform.AddSerial("scripted:COM3");
    ScriptedPeer& tcpReader = platform.AddTcpPeer(kReaderIp, kTcpPort);
};

TEST_P(FaultMatrix, ResultNothingWrittenAndTheLinkRecovers) {
    const Operation& o = op();
    const Fault fault = GetParam().fault;
    const OnLink& l = onLink();
    Script(fault);
    Caller caller;
    const std::uint32_t start = platform.now;
    const int result = o.run(caller, handle());
    const std::uint32_t elapsed = platform.now - start;

    EXPECT_EQ(result, l.expected[fault]);
    if (result == kFail) {
        // A time limit ended the call: at the limit, or a pause later at most.
        EXPECT_GE(elapsed, FailTime(fault));
        EXPECT_LE(elapsed, FailTime(fault) + l.pauseMs);
    }
    if (o.command) {
        EXPECT_EQ(caller.Untouched(), result != 0) << "outputs are written on success only";
    }

    if (fault == kPeerCloses) {
        // A dropped connection is not noticed as such: the caller closes and opens again.
        reader().peerClosed = false;
        CloseNetPort(kTcpPort);
        ASSERT_EQ(OpenCurrentLink(), 0);
    }
    // Whatever is still on its way arrives and is dropped before the next request.
    platform.now += 3000;
    reader().AnswerNextWrite(Joined(o.frames), 20);
    Caller next;
    EXPECT_EQ(o.run(next, handle()), l.expected[kOnTime]) << "the exchange after the fault";
    if (l.expected[kOnTime] == 0) {
        EXPECT_EQ(reader().PendingBytes(), 0u);
    }
}

std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    for (const Link link : {Link::Serial, Link::Tcp}) {
        for (std::size_t i = 0; i < Operations().size(); ++i) {
            const Operation& o = Operations()[i];
            for (int f = 0; f < kFaults; ++f) {
                const OnLink& l = link == Link::Tcp ? o.tcp : o.serial;
                if (l.expected[f] != kNone) cells.push_back({link, i, static_cast<Fault>(f)});
            }
        }
    }
    return cells;
}

INSTANTIATE_TEST_SUITE_P(Scripted, FaultMatrix, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& cell) {
                             return std::string(cell.param.link == Link::Tcp ? "Tcp_" : "Serial_") +
                                    Operations()[cell.param.operation].name + "_" +
                                    kFaultNames[cell.param.fault];
                         });

}  // namespace
}  // namespace velmora::testing

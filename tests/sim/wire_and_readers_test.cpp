// Wire speed on the pty, TCP and USB transports (the time an exchange takes at the line's
// rate), and several readers of one process answering independently and at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <optional>
#include <thread>

#include "posix_io.h"
#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/reader_factory.h"
#include "sim/usb_device_set.h"
#include "sim/wire_speed.h"
#include "sim_fixture.h"

namespace velmora::sim {
namespace {

using namespace std::chrono_literals;
using test_support::Connect;
using test_support::ReadFor;
using test_support::SplitFrames;
using test_support::WriteAll;

constexpr std::size_t kIdentificationBytes = 5 + 18;  // request and answer on the wire

void SetLineRate(int fd, speed_t speed) {
    termios settings{};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
}

// The median time of identification exchanges on `fd`, from the write of the request to the
// last byte of the answer.
Clock::duration MedianExchange(int fd) {
    std::vector<Clock::duration> times;
    for (int i = 0; i < 7; ++i) {
        const TimePoint start = Clock::now();
        WriteAll(fd, BuildRequest(0xFF, 0x21));
        const Bytes answer = ReadFor(fd, 18, 2000ms);
        times.push_back(Clock::now() - start);
        EXPECT_EQ(answer.size(), 18u);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

ReaderOptions Wire(unsigned baud = 0) {
    ReaderOptions options;
    options.wire_speed = true;
    options.wire_baud = baud;
    return options;
}

// At least the wire time: the bytes cannot come sooner. (How much more a loaded machine adds
// is no property of the simulator; the figures are in sim/README.md.)
void ExpectWireTime(Clock::duration measured, unsigned baud) {
    const Clock::duration wire = WireTime(kIdentificationBytes, baud);
    EXPECT_GE(measured, wire) << baud << " baud";
}

TEST(WireSpeed, TheModelTakesTenBitsAByteAtTheRateOfTheBaudIndex) {
    EXPECT_EQ(WireTime(kIdentificationBytes, 9600), std::chrono::nanoseconds(23'958'333));
    EXPECT_EQ(WireTime(kIdentificationBytes, 57600), std::chrono::nanoseconds(3'993'055));
    EXPECT_EQ(WireTime(1, 115200), std::chrono::nanoseconds(86'805));
    EXPECT_EQ(WireTime(1000, 0), Clock::duration::zero());
    const std::pair<std::uint8_t, unsigned> rates[] = {
        {0, 9600}, {1, 19200}, {2, 38400}, {3, 57600}, {5, 57600}, {6, 115200}, {7, 57600}};
    for (const auto& [index, rate] : rates)
        EXPECT_EQ(BaudRateOfIndex(index), rate) << int{index};
}

TEST(WireSpeed, ThePtyGoesAtTheRateTheHostSetAndFollowsAChange) {
    posix::PtyServer server(std::make_shared<SimulatedReader>(Wire()));
    const int fd = test_support::OpenSlave(server.Start());
    ASSERT_GE(fd, 0);
    SetLineRate(fd, B57600);
    const Clock::duration fast = MedianExchange(fd);
    ExpectWireTime(fast, 57600);  // 23 bytes: 3.99 ms
    SetLineRate(fd, B9600);
    ExpectWireTime(MedianExchange(fd), 9600);  // 23.96 ms
    ::close(fd);
}

TEST(WireSpeed, TcpAndUsbGoAtTheWireBaudOrTheReadersOwnRate) {
    {
        posix::TcpServer server(std::make_shared<SimulatedReader>(Wire(19200)));
        const int fd = Connect(server.Start(0));
        ExpectWireTime(MedianExchange(fd), 19200);  // 11.98 ms
        ::close(fd);
    }
    auto reader = std::make_shared<SimulatedReader>(Wire());  // its baud index 5: 57600
    EXPECT_EQ(reader->StreamWireRate(), 57600u);
    reader->WithState([](ReaderState& s) { s.settings.baud_index = 0; });
    EXPECT_EQ(reader->StreamWireRate(), 9600u);
    // USB: the answer is there once its bytes would have come at the rate.
    UsbDeviceSet set;
    set.AddDevice(reader);
    const VelmoraUsbDriver* d = set.driver();
    intptr_t device = 0;
    ASSERT_EQ(d->open_device(d->context, 0, &device), 0);
    const Bytes request = BuildRequest(0xFF, 0x21);
    unsigned int moved = 0;
    const TimePoint sent = Clock::now();
    ASSERT_EQ(d->control(d->context, device, usb_code::kSend, request.data(),
                         static_cast<unsigned int>(request.size()), nullptr, 0, &moved, 50),
              0);
    std::uint8_t count[4] = {};
    while (LittleEndian32(count) < 18 && Clock::now() - sent < 30s) {
        ASSERT_EQ(d->control(d->context, device, usb_code::kCountWaiting, nullptr, 0, count, 4,
                             &moved, 50),
                  0);
    }
    ExpectWireTime(Clock::now() - sent, 9600);
    EXPECT_EQ(LittleEndian32(count), 18u);
}

// The tags of a complete inventory answer (the frame with Status 1 has come); nothing yet.
std::optional<std::size_t> InventoryTags(const Bytes& stream) {
    std::size_t at = 0, tags = 0;
    while (at < stream.size() && at + stream[at] + 1u <= stream.size()) {
        tags += stream[at + 5];
        if (stream[at + 3] == status::kInventoryDone) return tags;
        at += stream[at] + 1u;
    }
    return std::nullopt;
}

TEST(SeveralReaders, FourInOneProcessAnswerIndependentlyAndAtTheSameTime) {
    SimConfig config;
    std::string error;
    ASSERT_TRUE(ParseSimQuery("readers=4&realistic=1", config, &error)) << error;
    const auto readers = BuildReaders(config, "", &error);
    ASSERT_EQ(readers.size(), 4u) << error;
    std::vector<std::unique_ptr<posix::TcpServer>> servers;
    std::vector<std::uint16_t> ports;
    for (const auto& reader : readers) {
        servers.push_back(std::make_unique<posix::TcpServer>(reader));
        ports.push_back(servers.back()->Start(0));
    }
    // Each client gives its reader an address of its own, then runs an inventory (19 sample
    // tags, at 57600 baud); the four run at once.
    std::vector<int> addresses(4, -1);
    std::vector<std::size_t> tags(4);
    std::vector<Clock::duration> took(4);
    std::vector<TimePoint> first_byte(4), answered(4);
    std::barrier all_ready(4);  // the four inventories are asked for together
    auto client = [&](std::size_t i) {
        const int fd = Connect(ports[i]);
        WriteAll(fd, BuildRequest(0xFF, 0x24, {static_cast<std::uint8_t>(0x10 + i)}));
        ReadFor(fd, 6, 10000ms);
        WriteAll(fd, BuildRequest(0xFF, 0x21));
        const Bytes identification = ReadFor(fd, 18, 10000ms);
        if (identification.size() == 18) addresses[i] = identification[1];
        all_ready.arrive_and_wait();
        const TimePoint start = Clock::now();
        WriteAll(fd, BuildRequest(0xFF, 0x01, {0x04, 0x00}));
        Bytes answer;
        while (!InventoryTags(answer) && Clock::now() - start < 30s) {
            const Bytes more = ReadFor(fd, 1, 100ms);
            if (answer.empty() && !more.empty()) first_byte[i] = Clock::now();
            answer.insert(answer.end(), more.begin(), more.end());
        }
        answered[i] = Clock::now();
        took[i] = answered[i] - start;
        tags[i] = InventoryTags(answer).value_or(0);
        ::close(fd);
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < 4; ++i)
        threads.emplace_back(client, i);
    for (auto& thread : threads)
        thread.join();
    const Clock::duration longest = *std::max_element(took.begin(), took.end());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(addresses[i], static_cast<int>(0x10 + i)) << "reader " << i;
        EXPECT_EQ(tags[i], 19u) << "reader " << i;
        EXPECT_EQ(readers[i]->WithState([](ReaderState& s) { return s.settings.address; }),
                  0x10 + i);
    }
    // One round with its wire time takes tens of milliseconds. Readers that answered one after
    // the other would not begin an answer before the one ahead had ended; independent ones
    // had all begun before the first had ended.
    EXPECT_GT(longest, 40ms);
    EXPECT_LT(*std::max_element(first_byte.begin(), first_byte.end()),
              *std::min_element(answered.begin(), answered.end()));
}

}  // namespace
}  // namespace velmora::sim

// Shared helpers of the simulated-reader tests: a reader with a known field, reached
// in-process, and the splitting of an answer into its frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "codecs/frame/crc.h"
#include "sim/frame_builder.h"
#include "sim/in_process_link.h"
#include "sim/simulated_reader.h"
#include "sim/status.h"

namespace velmora::sim::test_support {

// Splits a byte stream into frames by their Len bytes; fails the test on a torn frame or a
// frame whose CRC is wrong.
inline std::vector<Bytes> SplitFrames(const Bytes& stream) {
    std::vector<Bytes> frames;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t size = std::size_t{stream[at]} + 1;
        if (at + size > stream.size()) {
            ADD_FAILURE() << "torn frame at " << at;
            break;
        }
        Bytes frame(stream.begin() + static_cast<std::ptrdiff_t>(at),
                    stream.begin() + static_cast<std::ptrdiff_t>(at + size));
        EXPECT_TRUE(link::FrameCrcIntact(frame.data(), frame.size())) << ToHex(frame);
        frames.push_back(std::move(frame));
        at += size;
    }
    return frames;
}

inline Bytes DataOf(const Bytes& frame) {
    return Bytes(frame.begin() + 4, frame.end() - 2);
}

inline Gen2Tag TestTag(std::uint8_t n, std::uint32_t access = 0, std::uint32_t kill = 0) {
    Bytes epc = {0xE2, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n};
    Bytes tid = {0xE2, 0x80, 0x11, 0x05, 0x20, 0x00, 0x00, n};
    return Gen2Tag::Make(epc, tid, Bytes(64, 0), kill, access);
}

class SimTest : public ::testing::Test {
  protected:
    explicit SimTest(const ReaderOptions& options = {})
        : reader_(std::make_shared<SimulatedReader>(options)), link_(reader_) {}

    // Sends a whole request and returns every byte of the answer.
    Bytes Exchange(std::uint8_t command, const Bytes& data = {}, std::uint8_t address = 0xFF) {
        return InProcessLink::Joined(link_.Exchange(BuildRequest(address, command, data)));
    }
    // The single answer frame of a request (fails the test on another frame count).
    Bytes Answer(std::uint8_t command, const Bytes& data = {}, std::uint8_t address = 0xFF) {
        const auto frames = SplitFrames(Exchange(command, data, address));
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? Bytes{} : frames.front();
    }
    std::uint8_t StatusOf(std::uint8_t command, const Bytes& data = {}) {
        const Bytes frame = Answer(command, data);
        return frame.size() > 3 ? frame[3] : 0xEE;
    }
    void SetTags(std::vector<Gen2Tag> gen2, std::vector<Iso6bTag> iso6b = {}) {
        reader_->WithState([&](ReaderState& s) {
            s.field.gen2 = std::move(gen2);
            s.field.iso6b = std::move(iso6b);
        });
    }
    template <typename F>
    decltype(auto) State(F&& f) {
        return reader_->WithState(std::forward<F>(f));
    }

    std::shared_ptr<SimulatedReader> reader_;
    InProcessLink link_;
};

}  // namespace velmora::sim::test_support

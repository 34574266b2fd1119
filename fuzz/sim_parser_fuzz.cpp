// The simulated reader's request parser, and the command handlers behind it, fed arbitrary
// bytes as they would arrive on a line.
//   byte 0  flags: kRepairFrames fixes each record's Len and CRC (so the command handlers
//           see intact requests); 0x20 ends a message after every chunk (as USB does)
//   rest    records as in the answer script (fuzz_support.h): the bytes, their cuts and the
//           gaps between them, which cross the parser's idle limits
// Checks: the parser never holds more than its bound; AddressSanitizer and
// UndefinedBehaviorSanitizer watch the rest.
#include <chrono>

#include "fuzz/fuzz_support.h"
#include "sim/reader_link.h"
#include "sim/simulated_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::fuzz;
    namespace sim = velmora::sim;
    constexpr std::uint8_t kEndOfMessage = 0x20;

    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    auto reader = std::make_shared<sim::SimulatedReader>();
    sim::ReaderLink link(reader);
    sim::TimePoint now{};

    std::size_t answer_bytes = 0;
    auto take = [&](const std::vector<sim::Reply>& replies) {
        for (const sim::Reply& reply : replies)
            for (const auto& chunk : reply.chunks)
                answer_bytes += chunk.bytes.size();
    };
    for (const TimedChunk& chunk : AnswerScript(in, flags & kRepairFrames, 0)) {
        now += std::chrono::milliseconds(chunk.delayMs);
        take(link.Tick(now));
        take(link.Receive(chunk.bytes, now));
        if ((flags & kEndOfMessage) != 0) take(link.EndOfMessage(now));
        Expect(link.parser().buffered() <= sim::FrameParser::kMaxBuffered,
               "the parser keeps its bound");
    }
    // Let the idle rules run out.
    for (int i = 0; i < 5; ++i) {
        now += std::chrono::milliseconds(200);
        take(link.Tick(now));
    }
    Expect(answer_bytes < (std::size_t{1} << 24), "answers stay finite");
    return 0;
}

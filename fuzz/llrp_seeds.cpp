// Seeds of llrp_fuzz: every request the endpoint takes, one per file, and a whole session
// (configure, add and start a ROSpec with an AccessSpec, read reports, close).
#include <filesystem>
#include <fstream>

#include "codecs/llrp/codec.h"
#include "fuzz/llrp_input.h"
#include "tests/llrp/samples.h"

namespace velmora::fuzz {

// Encodes LLRP messages with the codec, wraps each in the record layout the fuzz target reads, and
// writes the results as files under dir. One loop feeds two outputs: a file for each sample
// message, and a session buffer that gathers them all in order. The run buffer is put together
// step by step, because its order matters: the specs are added before they are enabled, and the
// report is asked for last.
void LlrpSeeds(const std::filesystem::path& dir) {
    namespace llrp = velmora::llrp;
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream file(dir / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    };
    std::uint32_t id = 1;
    std::vector<std::uint8_t> session;
    for (const llrp::Element& message : llrp::samples::AllMessages()) {
        std::vector<std::uint8_t> one;
        const auto bytes = llrp::EncodeMessage(message, id++);
        // Advance 5 moves the fake clock by 5 * 4 = 20 ms before the message arrives.
        AppendLlrpRecord(one, bytes, 5);
        // id has already moved on here, so the message sent with id 1 lands in a file ending in
        // -2. The number keeps samples that share a name in separate files.
        write(std::string(message.name()) + "-" + std::to_string(id), one);
        AppendLlrpRecord(session, bytes, 5);
    }
    std::vector<std::uint8_t> run;
    AppendLlrpRecord(
        run, llrp::EncodeMessage(
                 llrp::Element::Message(llrp::msg::AddROSpec).Add(llrp::samples::ROSpec(1, 1)), 1));
    AppendLlrpRecord(run, llrp::EncodeMessage(llrp::Element::Message(llrp::msg::AddAccessSpec)
                                                  .Add(llrp::samples::ReadAccessSpec(2, 2, 0, 6)),
                                              2));
    AppendLlrpRecord(
        run, llrp::EncodeMessage(
                 llrp::Element::Message(llrp::msg::EnableAccessSpec).Set("AccessSpecID", 2), 3));
    // Advance 50 lets 200 ms pass before this message, and again before the report request.
    AppendLlrpRecord(
        run,
        llrp::EncodeMessage(llrp::Element::Message(llrp::msg::EnableROSpec).Set("ROSpecID", 1), 4),
        50);
    AppendLlrpRecord(run, llrp::EncodeMessage(llrp::Element::Message(llrp::msg::GetReport), 5), 50);
    write("run", run);
    write("session", session);
}

}  // namespace velmora::fuzz

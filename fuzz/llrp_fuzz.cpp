// The LLRP endpoint fed arbitrary client bytes (layout in llrp_input.h), in front of the
// reader double of its tests, with time moving on a fake clock.
// Checks: every message the endpoint sends decodes cleanly; a chunk that decodes as one
// message decodes to the same message again after encoding; a connection that the
// endpoint closes is followed by a clean one. AddressSanitizer and
// UndefinedBehaviorSanitizer watch the rest.
#include "codecs/llrp/codec.h"
#include "fuzz/fuzz_support.h"
#include "llrp/endpoint.h"
#include "tests/llrp/fake_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora::fuzz;
    namespace llrp = velmora::llrp;

    FuzzInput in(data, size);
    llrp::testing::FakeClock clock;
    llrp::testing::FakeReader reader(clock);
    llrp::testing::FakeTag tag;
    tag.epc = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0, 0, 0, 1};
    tag.banks[2] = {0xE280, 0x1160, 0x2000, 0, 0, 1};
    reader.tags.push_back(tag);
    llrp::Endpoint endpoint(reader, clock);
    endpoint.Open();

    const auto check_output = [&] {
        for (const auto& message : endpoint.TakeOutput()) {
            Expect(!llrp::DecodeMessage(message).problem,
                   "the endpoint sends only messages that decode");
        }
    };
    while (in.remaining() > 0) {
        clock.ms += 4U * in.Byte();
        const std::size_t length = in.U16() % 4096;
        const Bytes chunk = in.Take(length);
        const llrp::Decoded decoded = llrp::DecodeMessage(chunk);
        if (decoded.message) {
            const auto again =
                llrp::DecodeMessage(llrp::EncodeMessage(*decoded.message, decoded.header.id));
            Expect(again.message && *again.message == *decoded.message,
                   "a decoded message survives encoding");
        }
        endpoint.Receive(chunk);
        endpoint.Work();
        check_output();
        if (endpoint.closing()) {
            endpoint.Close();
            endpoint.Open();
            check_output();
        }
    }
    // Let what was started run for a while.
    for (int i = 0; i < 20; ++i) {
        clock.ms += endpoint.WaitMs(500);
        endpoint.Work();
        check_output();
    }
    return 0;
}

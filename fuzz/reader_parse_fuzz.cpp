// The reader API's parsers, fed arbitrary bytes:
//   byte 0 % 3 == 0  the rest is a reader URI
//            == 1  the rest is Gen2 tag data (byte 1: the antenna mask of the answer)
//            == 2  the rest is a stream of active-mode frames
// Checks what each parser promises about its output; AddressSanitizer and
// UndefinedBehaviorSanitizer watch the rest.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "reader/tag_records.h"
#include "reader/uri.h"

namespace {

using namespace velmora;
using fuzz::Expect;

// Picks one of three parsers by the first input byte, hands it the rest, and holds its result
// against limits worked out from the input size alone. Uri, Gen2 and Active each make their own
// output objects, so no state passes from one input to the next. A broken promise ends the run
// through Expect.
void Uri(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    reader::ReaderUri uri;
    std::string message;
    if (!reader::ParseReaderUri(text, &uri, &message)) {
        Expect(!message.empty(), "a refused URI says why");
        return;
    }
    Expect(message.empty(), "an accepted URI has no message");
    // Each scheme fills its own fields, so only those of the scheme found are checked.
    switch (uri.scheme) {
        case reader::Scheme::Serial:
            Expect(!uri.path.empty(), "a serial URI names a device");
            Expect(reader::BaudIndexOf(uri.baud) >= 0, "the baud rate is one the reader has");
            break;
        case reader::Scheme::Tcp:
            Expect(!uri.host.empty() && uri.port != 0, "a TCP URI names a host and a port");
            break;
        case reader::Scheme::Usb:
            Expect(uri.usbIndex >= 0 && uri.usbIndex <= 255, "a USB index is 0-255");
            break;
        case reader::Scheme::Sim:
            for (const auto& key : uri.simKeys)
                Expect(!key.first.empty(), "sim keys have names");
            break;
    }
}

void Gen2(const std::uint8_t* data, std::size_t size) {
    // The antenna mask takes the first byte, so size - 1 below would wrap on empty data.
    if (size == 0) return;
    reader::RecordContext context;
    context.antennaMask = data[0];
    std::vector<velmora_tag> tags(8);
    const std::size_t n = reader::ParseGen2Records(data + 1, size - 1, context, tags.data(), 8);
    Expect(n * 2 <= size - 1, "every record takes at least two bytes");
    std::size_t bytes = 0;
    // n may be larger than the 8 slots offered, so the loop stops at whichever ends first. A
    // record takes its id bytes plus two more: a 12-byte id uses 14.
    for (std::size_t i = 0; i < n && i < tags.size(); ++i) {
        bytes += tags[i].id_length + 2u;
        Expect(tags[i].antenna == reader::SingleAntenna(data[0]), "the antenna follows the mask");
    }
    // With more than 8 records the sum covers only part of them, so the check is left to the count
    // above.
    Expect(n > tags.size() || bytes <= size - 1, "the records lie within the data");
}

void Active(const std::uint8_t* data, std::size_t size) {
    std::vector<velmora_active_record> records(4);
    std::size_t consumed = 0;
    const std::size_t n =
        reader::ParseActiveFrames(data, size, 0, records.data(), records.size(), &consumed);
    // This has to hold before the next check, where size - consumed would otherwise wrap to a huge
    // value.
    Expect(consumed <= size, "the bytes done with lie within the input");
    Expect(size - consumed < 256, "what is kept for later is less than one frame");
    // The count is bounded by the input rather than by the four slots: 40 bytes allow at most 2
    // records.
    Expect(n * 17 <= size, "every record comes in a frame of at least 17 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The remainder gives every byte value a parser, so a mutated selector still reaches one.
    switch (data[0] % 3) {
        case 0:
            Uri(data + 1, size - 1);
            break;
        case 1:
            Gen2(data + 1, size - 1);
            break;
        default:
            Active(data + 1, size - 1);
            break;
    }
    return 0;
}

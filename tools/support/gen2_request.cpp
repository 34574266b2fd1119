#include "support/gen2_request.h"

#include <velmora.h>

#include <CLI/CLI.hpp>
#include <algorithm>

#include "support/checks.h"
#include "support/failure.h"
#include "support/reader_settings.h"
#include "support/session.h"

namespace velmora::tool {
namespace {

constexpr int kNoTagAnswered = 0xFB;

}  // namespace

void AddGen2RequestOptions(CLI::App& command, Gen2RequestText& text) {
    command.add_option("--q", text.q, "Gen2 Q value (0-15)")
        ->check(WholeNumber(0, 15))
        ->capture_default_str();
    command.add_option("--session", text.session, "Gen2 session (0-3)")
        ->check(WholeNumber(0, 3))
        ->capture_default_str();
    command.add_option("--mask", text.mask, "Only tags that match, e.g. epc:32:16:E200")
        ->type_name("BANK:ADDR:BITS:HEX");
    command.add_option("--tid", text.tid, "Report these TID words instead of the EPC")
        ->type_name("ADDR:WORDS");
    command.add_option("--antenna", text.antenna, "Antennas to scan, a bit mask (1-255)")
        ->type_name("MASK");
}

Gen2Request BuildGen2Request(const Gen2RequestText& text) {
    Gen2Request request;
    request.q = static_cast<std::uint8_t>(text.q);
    request.session = static_cast<std::uint8_t>(text.session);
    if (!text.mask.empty()) {
        request.mask = ResolveTagTarget(TagTargetText{"", text.mask});
        request.masked = true;
    }
    if (!text.tid.empty()) {
        const auto colon = text.tid.find(':');
        const auto address = ParseNumber(text.tid.substr(0, colon), 255);
        const auto words = colon == std::string::npos
                               ? std::nullopt
                               : ParseNumber(text.tid.substr(colon + 1), 255);
        if (!address || !words || *words == 0) {
            throw UsageError("--tid: '" + text.tid +
                             "' is not ADDR:WORDS: give a word address 0-255 and 1-255 words, "
                             "e.g. 0:6");
        }
        request.tid = {static_cast<std::uint8_t>(*address), static_cast<std::uint8_t>(*words)};
        request.with_tid = true;
    }
    if (!text.antenna.empty()) {
        const auto antennas = ParseNumber(text.antenna, 255);
        if (!antennas || *antennas == 0) {
            throw UsageError("--antenna: '" + text.antenna +
                             "' is not an antenna mask: give 1-255, e.g. 0x01");
        }
        // target 0, the antenna mask, scan time 10 (1 s)
        request.triple = {0x00, static_cast<std::uint8_t>(*antennas), 0x0A};
        request.with_triple = true;
    }
    return request;
}

bool MaskIsAmbiguous(const Gen2Request& request) {
    const unsigned mask_bytes = (request.mask.mask_bits + 7u) / 8u;
    return request.masked && mask_bytes == 1 && !request.with_tid && !request.with_triple;
}

Gen2Round RunGen2Inventory(Session& session, const Gen2Request& request, Call& call) {
    static unsigned char tag_data[6000];
    unsigned char frame_byte = 0;
    unsigned int length = 0, count = 0;
    call = Call(session.tcp() ? 1.5 : 1.0);  // an inventory waits 1.5 s for a byte on TCP
    const int result = Inventory_G2(
        session.address(), request.q, request.session, request.mask.mask_bank,
        request.mask.mask_address.data(), request.mask.mask_bits, request.mask.mask_bytes.data(),
        request.masked ? 1 : 0, request.tid[0], request.tid[1], request.with_tid ? 1 : 0,
        request.triple[0], request.triple[1], request.triple[2], request.with_triple ? 1 : 0,
        tag_data, &frame_byte, &length, &count, session.handle());
    Gen2Round round;
    if (result == kNoTagAnswered) return round;
    if (result < 1 || result > 4) {  // Status 1-4: the frames carried tag data
        round.result = result;
        return round;
    }
    round.antenna_mask = frame_byte;
    round.reads = DecodeGen2Records(tag_data, std::min<unsigned>(length, sizeof tag_data));
    return round;
}

void SettleMask(Gen2Request& request, Session& session) {
    if (!MaskIsAmbiguous(request)) return;
    const Identity identity = ReadIdentity(session);
    request.triple = {0x00, identity.antennas, identity.scan_time};
    request.with_triple = true;
}

}  // namespace velmora::tool

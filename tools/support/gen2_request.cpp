/*
 * Turns the Gen2 option texts into a checked request, the request into the library's inventory
 * options, and runs one round with them. While parsing, CLI11 range-checks just --q and --session;
 * the mask, TID and antenna texts are kept as typed until BuildGen2Request reads them and throws
 * on a bad value. Each optional block carries a flag, and InventoryOptionsOf copies a block only
 * when its flag is set, so the library's initial values stand for the others. RunGen2Inventory
 * builds those options anew for each round.
 */
#include "support/gen2_request.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "support/checks.h"
#include "support/failure.h"
#include "support/reader_session.h"
#include "support/reader_settings.h"

namespace velmora::tool {
// CLI11 keeps references to the fields of `text` and writes them during the parse, so `text` must
// outlive it.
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
    // The narrowing casts lose nothing for parsed options, as the validators hold q to 0-15 and
    // session to 0-3.
    request.q = static_cast<std::uint8_t>(text.q);
    request.session = static_cast<std::uint8_t>(text.session);
    if (!text.mask.empty()) {
        request.mask = ResolveTagTarget(TagTargetText{"", text.mask});
        request.masked = true;
    }
    if (!text.tid.empty()) {
        // Without a colon the address is the whole text and `words` stays empty, so "6" is
        // refused; "0:6" gives address 0 and 6 words. Zero words passes ParseNumber and needs its
        // own test below.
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
        // ParseNumber already refuses 256 and up; a mask of 0 would name no antenna.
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

velmora_inventory_options InventoryOptionsOf(const Gen2Request& request) {
    velmora_inventory_options options = VELMORA_INVENTORY_OPTIONS_INIT;
    options.q = request.q;
    options.session = request.session;
    if (request.masked && request.mask.mask_bits > 0) {  // no bits: every tag matches
        options.use_mask = 1;
        options.mask.bank = request.mask.mask_bank;
        // The address is held high byte first: 0x00, 0x20 becomes bit address 32.
        options.mask.bit_address = static_cast<std::uint16_t>((request.mask.mask_address[0] << 8) |
                                                              request.mask.mask_address[1]);
        options.mask.bit_length = request.mask.mask_bits;
        std::copy(request.mask.mask_bytes.begin(), request.mask.mask_bytes.end(),
                  options.mask.bytes);
    }
    if (request.with_tid) {
        options.tid_address = request.tid[0];
        options.tid_words = request.tid[1];
    }
    if (request.with_triple) {
        options.target = request.triple[0];
        options.antenna_mask = request.triple[1];
        // The request counts scan time in units of 100 ms, so 10 becomes 1000 ms.
        options.scan_time_ms = request.triple[2] * 100u;
    }
    return options;
}

Gen2Round RunGen2Inventory(ReaderSession& session, const Gen2Request& request, Call& call) {
    // One answer carries at most VELMORA_MAX_INVENTORY_TAGS; one buffer per thread, as
    // readers watched together run their rounds on threads of their own.
    thread_local std::vector<velmora_tag> tags(VELMORA_MAX_INVENTORY_TAGS);
    const velmora_inventory_options options = InventoryOptionsOf(request);
    call = Call(session.tcp() ? 1.5 : 1.0);  // an inventory waits 1.5 s for a byte on TCP
    std::size_t count = 0;
    const int status =
        velmora_inventory(session.reader(), &options, tags.data(), tags.size(), &count);
    Gen2Round round;
    // An empty field is a normal outcome: `result` stays 0 and `reads` is empty, so callers can
    // tell it from a failure.
    if (status == VELMORA_ERROR_NO_TAG) return round;
    if (status != VELMORA_SUCCESS) {
        round.result = session.Took(call, status);
        return round;
    }
    // Keeps the loop inside the buffer should the reported count be larger than it.
    count = std::min(count, tags.size());
    for (std::size_t i = 0; i < count; ++i) {
        const velmora_tag& tag = tags[i];
        round.antenna_mask = static_cast<std::uint8_t>(round.antenna_mask | tag.antenna_mask);
        // The ID is copied out because this thread's next round overwrites the buffer.
        round.reads.push_back({Bytes(tag.id, tag.id + tag.id_length), tag.rssi, tag.antenna_mask});
    }
    return round;
}

}  // namespace velmora::tool

// velmora buffer: the reader's own Gen2 tag buffer.
//   buffer --inventory [--mask ... --tid ... --antenna ...]   inventory into the buffer
//   buffer --count                                          how many tags it holds
//   buffer --read                                           its tag records (EPC, RSSI)
//   buffer --clear                                          empty it
// Several may be given; they run in the order above. With none, --count.
#include <algorithm>
#include <iostream>

#include "support/gen2_records.h"
#include "support/gen2_request.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Turns the command's flags into at most four steps over one reader session, in a fixed order:
// inventory, count, read, clear. Each step makes its own Call, passes the library's status to
// session.Require and then prints its result as JSON or as plain text. The parser fills a shared
// options object that the command's callback reads later.
struct BufferOptions {
    bool inventory = false, count = false, read = false, clear = false;
    Gen2RequestText request;
};

void Inventory(ReaderSession& session, const Gen2RequestText& text) {
    const velmora_inventory_options options = InventoryOptionsOf(BuildGen2Request(text));
    std::uint32_t held = 0, seen = 0;
    Call call;
    // held comes before seen in the argument list; both are std::uint32_t, so swapping them would
    // compile and exchange the two printed figures.
    session.Require(call, velmora_buffer_inventory(session.reader(), &options, &held, &seen));
    if (JsonOutput()) {
        EmitJson(
            {{"buffer", {{"inventory", true}, {"tags_in_buffer", held}, {"tags_seen", seen}}}});
    } else {
        std::cout << "inventory into the buffer: " << seen << " tags seen, " << held
                  << " in the buffer\n";
    }
}

void Count(ReaderSession& session) {
    std::uint32_t count = 0;
    Call call;
    session.Require(call, velmora_buffer_count(session.reader(), &count));
    if (JsonOutput()) {
        EmitJson({{"buffer", {{"tags_in_buffer", count}}}});
    } else {
        std::cout << "tags in the buffer: " << count << "\n";
    }
}

void Read(ReaderSession& session) {
    // The library writes into this caller-owned array and is told its capacity, so the array gets
    // its full size before the call.
    std::vector<velmora_tag> tags(VELMORA_MAX_INVENTORY_TAGS);
    std::size_t count = 0;
    Call call(session.tcp() ? 1.5 : 1.0);
    session.Require(call, velmora_buffer_read(session.reader(), tags.data(), tags.size(), &count));
    std::vector<Gen2Read> reads;
    // The smaller of the two bounds the loop, so a count above the array's size cannot lead past
    // its end.
    for (std::size_t i = 0; i < std::min(count, tags.size()); ++i)
        reads.push_back({Bytes(tags[i].id, tags[i].id + tags[i].id_length), tags[i].rssi});
    if (JsonOutput()) {
        // One object goes out per record, so an empty buffer prints nothing at all in JSON mode.
        for (const Gen2Read& read : reads)
            EmitJson({{"buffer_record", {{"epc", Hex(read.id)}, {"rssi", read.rssi}}}});
        return;
    }
    // Three is the length of the heading "EPC", the least the column can be; an id takes two hex
    // digits per byte.
    std::size_t width = 3;
    for (const Gen2Read& read : reads)
        width = std::max(width, read.id.size() * 2);
    // Heading and rows put the RSSI in the same column: for a 12-byte EPC width is 24, the heading
    // takes 3 + 23 characters and a row 24 + 2, both 26.
    if (!reads.empty()) std::cout << "EPC" << std::string(width - 1, ' ') << "RSSI (raw)\n";
    for (const Gen2Read& read : reads)
        std::cout << Hex(read.id) << std::string(width + 2 - read.id.size() * 2, ' ') << read.rssi
                  << "\n";
    std::cout << reads.size() << (reads.size() == 1 ? " record" : " records") << " in the buffer\n";
}

void Clear(ReaderSession& session) {
    Call call;
    session.Require(call, velmora_buffer_clear(session.reader()));
    if (JsonOutput()) {
        EmitJson({{"buffer", {{"cleared", true}}}});
    } else {
        std::cout << "buffer cleared\n";
    }
}

int RunBuffer(Tool& tool, const BufferOptions& options) {
    const bool any = options.inventory || options.count || options.read || options.clear;
    auto session = tool.OpenReader();
    if (options.inventory) Inventory(*session, options.request);
    // The count is the default only when no flag at all was given; --clear alone does not print
    // it.
    if (options.count || !any) Count(*session);
    if (options.read) Read(*session);
    // Clearing comes last, so that a --read or --count in the same run still sees the records.
    if (options.clear) Clear(*session);
    return kExitOk;
}

}  // namespace

void Register_buffer(CLI::App& app, Tool& tool) {
    // The flags below are bound to these fields and the callback holds a copy of the pointer, so
    // the options outlive this function.
    auto options = std::make_shared<BufferOptions>();
    CLI::App* command =
        tool.Add(app, "buffer", "The reader's tag buffer: inventory into it, count, read, clear",
                 [&tool, options] { return RunBuffer(tool, *options); });
    command->add_flag("--inventory", options->inventory, "Run an inventory into the buffer");
    command->add_flag("--count", options->count, "Show how many tags the buffer holds");
    command->add_flag("--read", options->read, "Show the buffer's tag records");
    command->add_flag("--clear", options->clear, "Empty the buffer");
    AddGen2RequestOptions(*command, options->request);
    AddJsonFlag(*command, "One JSON object per result or record");
}

}  // namespace velmora::tool

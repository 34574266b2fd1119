// velmora buffer: the reader's own Gen2 tag buffer.
//   buffer --inventory [--mask ... --tid ... --antenna ...]   inventory into the buffer
//   buffer --count                                          how many tags it holds
//   buffer --read                                           its tag records (EPC, RSSI)
//   buffer --clear                                          empty it
// Several may be given; they run in the order above. With none, --count.
#include <velmora.h>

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

struct BufferOptions {
    bool inventory = false, count = false, read = false, clear = false;
    Gen2RequestText request;
};

void Inventory(Session& session, const Gen2RequestText& text) {
    Gen2Request request = BuildGen2Request(text);
    SettleMask(request, session);
    unsigned int held = 0, seen = 0;
    const Call call;
    const int result = InventoryBuffer_G2(
        session.address(), request.q, request.session, request.mask.mask_bank,
        request.mask.mask_address.data(), request.mask.mask_bits, request.mask.mask_bytes.data(),
        request.masked ? 1 : 0, request.tid[0], request.tid[1], request.with_tid ? 1 : 0,
        request.triple[0], request.triple[1], request.triple[2], request.with_triple ? 1 : 0, &held,
        &seen, session.handle());
    call.Check(result);
    if (JsonOutput()) {
        EmitJson(
            {{"buffer", {{"inventory", true}, {"tags_in_buffer", held}, {"tags_seen", seen}}}});
    } else {
        std::cout << "inventory into the buffer: " << seen << " tags seen, " << held
                  << " in the buffer\n";
    }
}

void Count(Session& session) {
    unsigned int count = 0;
    const Call call;
    call.Check(GetBufferCnt_G2(session.address(), &count, session.handle()));
    if (JsonOutput()) {
        EmitJson({{"buffer", {{"tags_in_buffer", count}}}});
    } else {
        std::cout << "tags in the buffer: " << count << "\n";
    }
}

void Read(Session& session) {
    static unsigned char data[6000];
    unsigned int length = 0, count = 0;
    const Call call(session.tcp() ? 1.5 : 1.0);
    const int result = ReadBuffer_G2(session.address(), &length, &count, data, session.handle());
    if (result != 1 && result != 0) call.Check(result);  // Status 1 ends a buffer read
    const auto reads = DecodeGen2Records(data, std::min<unsigned>(length, sizeof data));
    if (JsonOutput()) {
        for (const Gen2Read& read : reads)
            EmitJson({{"buffer_record", {{"epc", Hex(read.id)}, {"rssi", read.rssi}}}});
        return;
    }
    std::size_t width = 3;
    for (const Gen2Read& read : reads)
        width = std::max(width, read.id.size() * 2);
    if (!reads.empty()) std::cout << "EPC" << std::string(width - 1, ' ') << "RSSI (raw)\n";
    for (const Gen2Read& read : reads)
        std::cout << Hex(read.id) << std::string(width + 2 - read.id.size() * 2, ' ') << read.rssi
                  << "\n";
    std::cout << reads.size() << (reads.size() == 1 ? " record" : " records") << " in the buffer\n";
}

void Clear(Session& session) {
    const Call call;
    call.Check(ClearBuffer_G2(session.address(), session.handle()));
    if (JsonOutput()) {
        EmitJson({{"buffer", {{"cleared", true}}}});
    } else {
        std::cout << "buffer cleared\n";
    }
}

int RunBuffer(Tool& tool, const BufferOptions& options) {
    const bool any = options.inventory || options.count || options.read || options.clear;
    auto session = tool.Open();
    if (options.inventory) Inventory(*session, options.request);
    if (options.count || !any) Count(*session);
    if (options.read) Read(*session);
    if (options.clear) Clear(*session);
    return kExitOk;
}

}  // namespace

void Register_buffer(CLI::App& app, Tool& tool) {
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

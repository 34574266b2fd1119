// The gateway on two test readers, for the browser tests: the same Serve() as `velmora
// serve`. Options: --listen ADDR, --token-file FILE; --load N: N readers of 50 tags each,
// a round every millisecond (the gateway's own throughput, without the reader API);
// --history FILE: the read history in that SQLite file. Lines on
// stdin change the field: "place READER EPC", "remove READER EPC"; end of input stops it.
#include <iostream>
#include <sstream>
#include <string>

#include "fake_reader.h"
#include "gateway/serve_runner.h"

using namespace velmora::gateway;

namespace {

int Load(ServeOptions options, int readers) {
    std::map<std::string, std::shared_ptr<testing::FakeField>> fields;
    for (int r = 1; r <= readers; ++r) {
        auto field = std::make_shared<testing::FakeField>();
        field->round_ms = 1;
        for (int t = 0; t < 50; ++t) {
            char epc[48];
            std::snprintf(epc, sizeof epc, "E20034120130500010%02d%04d", r % 100, t);
            field->Place(epc);
        }
        const std::string name = "load" + std::to_string(r);
        fields[name] = field;
        options.gateway.readers.push_back({name, "fake:" + name, {}, true, {}});
    }
    Serve(options, testing::FakeOpener(fields), std::cout, std::cerr, [](Gateway&) {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ServeOptions options;
    options.listen = "127.0.0.1:0";
    int load = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--listen") {
            options.listen = argv[i + 1];
        } else if (name == "--token-file") {
            options.token_file = argv[i + 1];
        } else if (name == "--history") {
            options.history.enabled = true;
            options.history.database = argv[i + 1];
            options.history.gateway_id = "console";
            options.history.raw = true;
        } else if (name == "--load") {
            load = std::stoi(argv[i + 1]);
        } else {
            std::cerr << "unknown option " << name << "\n";
            return 2;
        }
    }
    if (load > 0) return Load(options, load);
    std::map<std::string, std::shared_ptr<testing::FakeField>> fields = {
        {"dock-door", std::make_shared<testing::FakeField>()},
        {"shelf-3", std::make_shared<testing::FakeField>()}};
    const char* door_tags[] = {"E2003412013050001000A001", "E2003412013050001000A002",
                               "E2003412013050001000A003", "E2003412013050001000A004"};
    const char* shelf_tags[] = {"E2003412013050001000B001", "E2003412013050001000B002",
                                "3034257BF400B7800004CB2F", "E2003412013050001000A004"};
    int rssi = 170;
    for (const char* epc : door_tags) {
        testing::FakeTag tag;
        tag.rssi = rssi;
        tag.antenna = 1 + (rssi % 2);
        rssi += 7;
        fields["dock-door"]->Place(epc, tag);
    }
    for (const char* epc : shelf_tags)
        fields["shelf-3"]->Place(epc, testing::FakeTag{});
    for (const auto& [name, field] : fields) {
        field->round_ms = 50;
        InventorySettings inventory;
        inventory.gone_after_ms = 1000;
        options.gateway.readers.push_back({name, "fake:" + name, inventory, true, {}});
    }
    try {
        Serve(options, testing::FakeOpener(fields), std::cout, std::cerr, [&](Gateway&) {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::istringstream words(line);
                std::string verb, reader, epc;
                words >> verb >> reader >> epc;
                const auto field = fields.find(reader);
                if (field == fields.end()) continue;
                if (verb == "place") field->second->Place(epc);
                if (verb == "remove") field->second->Remove(epc);
            }
        });
    } catch (const std::exception& error) {
        std::cerr << "velmora serve: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

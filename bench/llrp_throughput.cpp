// Tag reads per second from one reader: through the LLRP endpoint to a client on loopback
// (a ROSpec reporting every tag read, N = 1: one RO_ACCESS_REPORT per read), against the
// reader API's own watch on the same reader (SEEN events). Alternating runs; the medians.
//   llrp_throughput [--uri sim:] [--seconds 3] [--runs 3]
#include <velmora/reader.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/llrp/protocol.h"
#include "llrp/reader_api_port.h"
#include "llrp/server.h"
#include "tests/llrp/llrp_client.h"

namespace {

using namespace velmora::llrp;
using Seconds = std::chrono::duration<double>;

// Divides the SEEN count by the time measured rather than by ms, so starting and winding down the
// watch count against it. Returns 0 when the watch cannot start.
double WatchReadsPerSecond(velmora::Reader& reader, std::uint32_t ms) {
    velmora_watch_options options = VELMORA_WATCH_OPTIONS_INIT;
    options.duration_ms = ms;
    // Matches AntennaIDs {1} in the endpoint run, so that both sides inventory through one
    // antenna.
    options.inventory.antenna_mask = 1;
    std::uint64_t seen = 0;
    velmora_watch* watch = nullptr;
    const auto start = std::chrono::steady_clock::now();
    // Captures nothing, so that it converts to a plain C callback pointer; the counter travels
    // through user instead.
    const auto count = [](void* user, const velmora_event* event) {
        if (event->type == VELMORA_EVENT_SEEN) ++*static_cast<std::uint64_t*>(user);
    };
    if (velmora_watch_start(reader.native(), &options, count, &seen, &watch) != VELMORA_SUCCESS)
        return 0;
    // The limit lies 5 s beyond the watch's own duration: 8 s for a 3 s run.
    velmora_watch_wait(watch, ms + 5000);
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    velmora_watch_free(watch);
    return static_cast<double>(seen) / elapsed.count();
}

double EndpointReportsPerSecond(velmora::Reader& reader, std::uint32_t ms) {
    ReaderApiPort port(reader);
    SystemClock clock;
    // Port 0 lets the system pick a free port, which server.port() then hands to the client.
    ServerThread server(port, clock, {"127.0.0.1", 0});
    testing::Client client(server.port());
    client.ConnectionStatus();
    Element selector(par::TagReportContentSelector);
    selector.Set("EnableAntennaID", 1)
        .Set("EnablePeakRSSI", 1)
        .Set("EnableFirstSeenTimestamp", 1)
        .Set("EnableTagSeenCount", 1);
    Element report(par::ROReportSpec);
    report.Set("ROReportTrigger", 2).Set("N", 1).Add(selector);
    Element aispec(par::AISpec);
    // Stop trigger type 0 sets no end of its own, so the antenna inventory lasts until the
    // ROSpec's duration trigger ends it.
    aispec.SetWords("AntennaIDs", {1})
        .Add(Element(par::AISpecStopTrigger).Set("AISpecStopTriggerType", 0))
        .Add(Element(par::InventoryParameterSpec)
                 .Set("InventoryParameterSpecID", 1)
                 .Set("ProtocolID", kProtocolC1G2));
    Element rospec(par::ROSpec);
    // Start trigger 1 is immediate, so enabling the ROSpec is what starts it; stop trigger 1 ends
    // it after ms. The ID must match the one in EnableROSpec below.
    rospec.Set("ROSpecID", 1)
        .Add(Element(par::ROBoundarySpec)
                 .Add(Element(par::ROSpecStartTrigger).Set("ROSpecStartTriggerType", 1))
                 .Add(Element(par::ROSpecStopTrigger)
                          .Set("ROSpecStopTriggerType", 1)
                          .Set("DurationTriggerValue", ms)))
        .Add(aispec)
        .Add(report);
    client.Send(Element::Message(msg::AddROSpec).Add(rospec), 1);
    // Taken before the enable request, since the reads begin as soon as the server handles it.
    const auto start = std::chrono::steady_clock::now();
    client.Send(Element::Message(msg::EnableROSpec).Set("ROSpecID", 1), 2);
    std::uint64_t reads = 0;
    auto last = start;
    while (auto message = client.Next(2000)) {
        // The replies to the two requests and other notifications arrive on the same connection
        // and are passed over without moving last.
        if (message->header.type != msg::ROAccessReport || !message->message) continue;
        for (const Element* data : message->message->All(par::TagReportData)) {
            const Element* count = data->Find(par::TagSeenCount);
            // A report can stand for several reads, so its seen count is added; one without the
            // count is a single read.
            reads += count != nullptr ? count->Get("TagCount") : 1;
        }
        // Moves only with a report, which keeps the final 2 s of silence that ends the loop out of
        // the rate. With the last report at 3.0 s the loop ends near 5.0 s, but the divisor stays
        // 3.0.
        last = std::chrono::steady_clock::now();
        // Bounds the loop if reports keep coming: with ms = 3000 it ends at the first report later
        // than 4 s.
        if (last - start > std::chrono::milliseconds(ms + 1000)) break;
    }
    return static_cast<double>(reads) / Seconds(last - start).count();
}

// Takes a copy, so the caller's run order survives the sort. The list must not be empty; with an
// even count the upper middle value is taken, so index 2 of four.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string uri = "sim:";
    double seconds = 3;
    int runs = 3;
    // Options are read in name and value pairs; an unknown pair is skipped, and so is a last name
    // without a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--uri") == 0) uri = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::stod(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::stoi(argv[i + 1]);
    }
    std::error_code ec;
    velmora::Reader reader = velmora::Reader::Open(uri, ec);
    if (ec) {
        std::fprintf(stderr, "cannot open %s: %s\n", uri.c_str(), ec.message().c_str());
        return 1;
    }
    const auto ms = static_cast<std::uint32_t>(seconds * 1000);
    std::vector<double> watch, endpoint;
    for (int run = 0; run < runs; ++run) {
        watch.push_back(WatchReadsPerSecond(reader, ms));
        endpoint.push_back(EndpointReportsPerSecond(reader, ms));
        std::printf("run %d: watch %.0f reads/s, LLRP endpoint %.0f reports/s\n", run + 1,
                    watch.back(), endpoint.back());
    }
    const double ratio = Median(endpoint) / Median(watch);
    std::printf(
        "%s, %d runs of %.1f s: watch %.0f reads/s, LLRP endpoint %.0f reports/s (one read each): "
        "ratio %.3f (goal >= 0.9)\n",
        uri.c_str(), runs, seconds, Median(watch), Median(endpoint), ratio);
    // The exit status carries the verdict, so a script can test the goal without parsing the text.
    return ratio >= 0.9 ? 0 : 1;
}

// velmora inventory: which tags are in the field.
//   one inventory                 a table (EPC, RSSI), or --json lines
//   --watch / --rounds / --duration   repeated rounds: on a terminal a live table (EPC, reads,
//                                 first and last seen, reads per second) under a status line;
//                                 elsewhere one line per tag read; totals at the end and on
//                                 Ctrl-C
//   --6b                          ISO 18000-6B tags (group select matching every tag)
#include <velmora.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "support/gen2_records.h"
#include "support/hex.h"
#include "support/outcome.h"
#include "support/spinner.h"
#include "support/stop.h"
#include "support/tag_target.h"
#include "support/terminal.h"
#include "support/tool.h"
#include "support/totals.h"

namespace velmora::tool {
namespace {

using Clock = std::chrono::system_clock;

struct InventoryOptions {
    bool watch = false;
    bool json = false;
    double duration = 0;
    long rounds = 0;
    long interval_ms = 0;
    bool iso6b = false;
    int q = 4;
    int session = 0;
    std::string mask;
    std::string tid;
    std::string antenna;
};

struct TagRead {
    Bytes id;
    int rssi = -1;  // -1: not reported
};

struct Round {
    int result = 0;  // 0, or the library result of a failed round
    std::uint8_t antenna_mask = 0;
    std::vector<TagRead> reads;
};

// The request of a Gen2 inventory, as the options give it.
struct Gen2Request {
    std::uint8_t q = 4, session = 0;
    TagTarget mask;
    bool masked = false;
    std::array<std::uint8_t, 2> tid{};
    bool with_tid = false;
    std::array<std::uint8_t, 3> triple{};
    bool with_triple = false;
};

Gen2Request BuildRequest(const InventoryOptions& options) {
    Gen2Request request;
    request.q = static_cast<std::uint8_t>(options.q);
    request.session = static_cast<std::uint8_t>(options.session);
    if (!options.mask.empty()) {
        request.mask = ResolveTagTarget(TagTargetText{"", options.mask});
        request.masked = true;
    }
    if (!options.tid.empty()) {
        const auto colon = options.tid.find(':');
        const auto address = ParseNumber(options.tid.substr(0, colon), 255);
        const auto words = colon == std::string::npos
                               ? std::nullopt
                               : ParseNumber(options.tid.substr(colon + 1), 255);
        if (!address || !words) throw UsageError("--tid needs ADDR:WORDS, e.g. 0:6");
        request.tid = {static_cast<std::uint8_t>(*address), static_cast<std::uint8_t>(*words)};
        request.with_tid = true;
    }
    if (!options.antenna.empty()) {
        const auto antennas = ParseNumber(options.antenna, 255);
        if (!antennas) throw UsageError("--antenna needs an antenna mask byte, e.g. 0x01");
        // target 0, the antenna mask, scan time 10 (1 s)
        request.triple = {0x00, static_cast<std::uint8_t>(*antennas), 0x0A};
        request.with_triple = true;
    }
    return request;
}

// Inventory status bytes: 1-4 carry tag data; 0xFB: no tag answered.
bool Gen2Done(int result) {
    return result >= 1 && result <= 4;
}
constexpr int kNoTag = 0xFB;

Round RunGen2(Session& session, const Gen2Request& request, Call& call) {
    static unsigned char tag_data[6000];
    unsigned char frame_byte = 0;
    unsigned int length = 0, count = 0;
    call = Call(0);
    Round round;
    const int result = Inventory_G2(
        session.address(), request.q, request.session, request.mask.mask_bank,
        request.mask.mask_address.data(), request.mask.mask_bits, request.mask.mask_bytes.data(),
        request.masked ? 1 : 0, request.tid[0], request.tid[1], request.with_tid ? 1 : 0,
        request.triple[0], request.triple[1], request.triple[2], request.with_triple ? 1 : 0,
        tag_data, &frame_byte, &length, &count, session.handle());
    if (result == kNoTag) return round;
    if (!Gen2Done(result)) {
        round.result = result;
        return round;
    }
    round.antenna_mask = frame_byte;
    for (Gen2Read& read : DecodeGen2Records(tag_data, std::min<unsigned>(length, 6000))) {
        round.reads.push_back({std::move(read.id), read.rssi});
    }
    return round;
}

Round Run6b(Session& session, Call& call) {
    unsigned char compare[8] = {};
    unsigned char frame_byte = 0;
    unsigned char uids[248] = {};
    unsigned int count = 0;
    call = Call(2.0);
    Round round;
    // Condition 0 (equal) with byte mask 0 compares nothing: every tag matches.
    const int result = InventoryMultiple_6B(session.address(), 0, 0, 0, compare, &frame_byte, uids,
                                            &count, session.handle());
    if (result == kNoTag) return round;
    if (result != 0) {
        round.result = result;
        return round;
    }
    round.antenna_mask = frame_byte;
    for (Bytes& uid : DecodeUids(uids, std::min<unsigned>(count, 31))) {
        round.reads.push_back({std::move(uid), -1});
    }
    return round;
}

std::string TimeOfDay(Clock::time_point when, bool millis) {
    const std::time_t seconds = Clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::string out = text;
    if (millis) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
            1000;
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
        out += text;
    }
    return out;
}

std::string IsoTime(Clock::time_point when) {
    const std::time_t seconds = Clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
        1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(ms));
    return out;
}

class Inventory {
  public:
    Inventory(const InventoryOptions& options, Session& session)
        : options_(options), session_(session), id_key_(options.iso6b ? "uid" : "epc") {
        if (!options.iso6b) request_ = BuildRequest(options);
        if (request_.with_tid) id_key_ = "tid";
    }

    int Once();
    int Repeat();

  private:
    Round RunRound(Call& call) {
        return options_.iso6b ? Run6b(session_, call) : RunGen2(session_, request_, call);
    }
    void EmitJson(const TagRead& read, const Round& round, Clock::time_point when) const;
    void Record(const Round& round, Clock::time_point when);
    void Draw(bool final);  // final: the last drawing, after the rounds ended
    void PrintTotals(std::ostream& out) const;

    struct Seen {
        long reads = 0;
        int rssi = -1;
        Clock::time_point first, last;
    };

    const InventoryOptions& options_;
    Session& session_;
    Gen2Request request_;
    std::string id_key_;
    std::vector<std::string> order_;
    std::map<std::string, Seen> seen_;
    long tag_reads_ = 0;
    Totals totals_;
    std::string last_error_;
    int lines_drawn_ = 0;
    std::chrono::steady_clock::time_point last_draw_{};
};

void Inventory::EmitJson(const TagRead& read, const Round& round, Clock::time_point when) const {
    nlohmann::json line = {{"time", IsoTime(when)}, {id_key_, Hex(read.id)}};
    if (read.rssi >= 0) line["rssi"] = read.rssi;
    line["antenna_mask"] = round.antenna_mask;
    if (totals_.rounds() > 0) line["round"] = totals_.rounds();
    std::cout << line.dump() << "\n";
}

int Inventory::Once() {
    Call call;
    Round round;
    {
        const Spinner spinner("inventory");
        round = RunRound(call);
    }
    call.Check(round.result);
    const auto when = Clock::now();
    if (options_.json) {
        for (const TagRead& read : round.reads)
            EmitJson(read, round, when);
        return kExitOk;
    }
    std::size_t width = std::string("EPC").size();
    for (const TagRead& read : round.reads)
        width = std::max(width, read.id.size() * 2);
    std::string header = id_key_ == "epc" ? "EPC" : id_key_ == "tid" ? "TID" : "UID";
    if (!options_.iso6b) header += std::string(width - header.size() + 2, ' ') + "RSSI";
    std::cout << Paint(1, Tone::kBold, header) << "\n";
    for (const TagRead& read : round.reads) {
        std::string id = Hex(read.id);
        std::cout << id;
        if (read.rssi >= 0) {
            std::cout << std::string(width - id.size() + 2, ' ') << read.rssi;
        }
        std::cout << "\n";
    }
    std::cout << round.reads.size() << (round.reads.size() == 1 ? " tag" : " tags")
              << " (antenna mask " << HexByte(round.antenna_mask) << ")\n";
    return kExitOk;
}

void Inventory::Record(const Round& round, Clock::time_point when) {
    for (const TagRead& read : round.reads) {
        const std::string id = Hex(read.id);
        auto [it, fresh] = seen_.try_emplace(id);
        if (fresh) {
            it->second.first = when;
            order_.push_back(id);
        }
        ++it->second.reads;
        it->second.last = when;
        it->second.rssi = read.rssi;
        ++tag_reads_;
    }
}

void Inventory::Draw(bool final) {
    const auto now = std::chrono::steady_clock::now();
    if (!final && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    const double seconds = std::max(totals_.Seconds(), 1e-3);
    std::ostringstream out;
    if (lines_drawn_ > 0) out << "\033[" << lines_drawn_ << "F\033[J";
    int lines = 0;
    std::size_t width = 3;
    for (const std::string& id : order_)
        width = std::max(width, id.size());
    char row[256];
    std::snprintf(row, sizeof row, "%-*s %7s %5s %-12s %-12s %8s", static_cast<int>(width),
                  id_key_ == "epc"   ? "EPC"
                  : id_key_ == "tid" ? "TID"
                                     : "UID",
                  "READS", "RSSI", "FIRST", "LAST", "READS/S");
    out << Paint(1, Tone::kBold, row) << "\n";
    ++lines;
    const int room = std::max(1, TerminalRows() - 4);
    int shown = 0;
    for (const std::string& id : order_) {
        if (shown == room && order_.size() > static_cast<std::size_t>(room)) {
            out << "... and " << order_.size() - static_cast<std::size_t>(room) << " more\n";
            ++lines;
            break;
        }
        const Seen& tag = seen_.at(id);
        const std::string rssi = tag.rssi >= 0 ? std::to_string(tag.rssi) : "-";
        std::snprintf(row, sizeof row, "%-*s %7ld %5s %-12s %-12s %8.1f", static_cast<int>(width),
                      id.c_str(), tag.reads, rssi.c_str(), TimeOfDay(tag.first, false).c_str(),
                      TimeOfDay(tag.last, false).c_str(), static_cast<double>(tag.reads) / seconds);
        out << row << "\n";
        ++lines;
        ++shown;
    }
    std::snprintf(row, sizeof row,
                  "round %ld  %.1f s  %ld reads  %zu tags  %.1f reads/s  errors %ld",
                  totals_.rounds(), seconds, tag_reads_, order_.size(),
                  static_cast<double>(tag_reads_) / seconds, totals_.errors());
    out << Paint(1, Tone::kDim,
                 std::string(row) + (last_error_.empty() ? "" : "  last: " + last_error_) +
                     (final ? "" : "  (Ctrl-C stops)"))
        << "\n";
    ++lines;
    lines_drawn_ = lines;
    std::cout << out.str() << std::flush;
}

void Inventory::PrintTotals(std::ostream& out) const {
    const double seconds = std::max(totals_.Seconds(), 1e-3);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(tag_reads_) / seconds);
    out << totals_.Heading(options_.iso6b ? "ISO 18000-6B inventory" : "inventory") << "\n"
        << tag_reads_ << " tag reads, " << order_.size() << " distinct tags, " << rate
        << " reads/s\n"
        << "errors: " << totals_.ErrorsText() << "\n";
}

int Inventory::Repeat() {
    CatchStopSignals();  // Ctrl-C ends the rounds, and the totals are printed
    const bool live = !options_.json && StdoutIsTerminal();
    long good_rounds = 0;
    while (!StopRequested()) {
        if (options_.rounds > 0 && totals_.rounds() >= options_.rounds) break;
        if (options_.duration > 0 && totals_.Seconds() >= options_.duration) break;
        Call call;
        const Round round = RunRound(call);
        totals_.Round();
        const auto when = Clock::now();
        if (round.result != 0) {
            totals_.Error(call.Kind(round.result));
            last_error_ = call.Kind(round.result);
            if (!live)
                std::cerr << "velmora: round " << totals_.rounds() << ": "
                          << call.Message(round.result) << "\n";
            if (round.result == VELMORA_ERR_INVALID_HANDLE) break;  // the link is gone
        } else {
            ++good_rounds;
            Record(round, when);
            for (const TagRead& read : round.reads) {
                if (options_.json) {
                    EmitJson(read, round, when);
                } else if (!live) {
                    std::cout << TimeOfDay(when, true) << " " << Hex(read.id);
                    if (read.rssi >= 0) std::cout << " " << read.rssi;
                    std::cout << "\n";
                }
            }
            if (!live) std::cout.flush();
        }
        if (live) Draw(false);
        if (options_.interval_ms > 0) {
            SleepUnlessStopped(std::chrono::milliseconds(options_.interval_ms));
        }
    }
    if (live) Draw(true);
    PrintTotals(options_.json ? std::cerr : std::cout);
    return good_rounds > 0 || totals_.rounds() == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void Register_inventory(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<InventoryOptions>();
    CLI::App* command = tool.Add(
        app, "inventory", "List the tags in the field (once, or continuously with --watch)",
        [&tool, options] {
            if (options->iso6b && (!options->mask.empty() || !options->tid.empty())) {
                throw UsageError("--mask and --tid are Gen2 options; --6b lists every tag");
            }
            auto session = tool.Open();
            Inventory inventory(*options, *session);
            const bool repeated = options->watch || options->rounds > 0 || options->duration > 0;
            return repeated ? inventory.Repeat() : inventory.Once();
        });
    command->add_flag("--watch,-w", options->watch,
                      "Inventory continuously until Ctrl-C (live table on a terminal)");
    command->add_flag("--json", options->json, "One JSON object per tag read, one per line");
    command->add_option("--duration", options->duration, "Stop after S seconds")
        ->type_name("S")
        ->check(CLI::PositiveNumber);
    command->add_option("--rounds", options->rounds, "Stop after N inventory rounds")
        ->type_name("N")
        ->check(CLI::PositiveNumber);
    command->add_option("--interval", options->interval_ms, "Pause between rounds")
        ->type_name("MS")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--6b", options->iso6b, "ISO 18000-6B tags instead of Gen2");
    command->add_option("--q", options->q, "Gen2 Q value")
        ->check(CLI::Range(0, 15))
        ->capture_default_str();
    command->add_option("--session", options->session, "Gen2 session")
        ->check(CLI::Range(0, 3))
        ->capture_default_str();
    command->add_option("--mask", options->mask, "Only tags that match, e.g. epc:32:16:E200")
        ->type_name("BANK:ADDR:BITS:HEX");
    command->add_option("--tid", options->tid, "Report these TID words instead of the EPC")
        ->type_name("ADDR:WORDS");
    command->add_option("--antenna", options->antenna, "Antennas to scan, a bit mask")
        ->type_name("MASK");
}

}  // namespace velmora::tool

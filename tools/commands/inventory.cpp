// velmora inventory: which tags are in the field.
//   one inventory                 a table (EPC, RSSI), or --json lines
//   --watch / --rounds / --duration   repeated rounds: on a terminal a live table (EPC, reads,
//                                 first and last seen, reads per second) under a status line;
//                                 elsewhere one line per tag read; totals at the end and on
//                                 Ctrl-C
//   --6b                          ISO 18000-6B tags (group select matching every tag)
#include <velmora.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "support/checks.h"
#include "support/gen2_records.h"
#include "support/gen2_request.h"
#include "support/hex.h"
#include "support/json_output.h"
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
    double duration = 0;
    long rounds = 0;
    long interval_ms = 0;
    bool iso6b = false;
    Gen2RequestText request;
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

constexpr int kNoTag = 0xFB;  // no tag answered

Round RunGen2(Session& session, const Gen2Request& request, Call& call) {
    const Gen2Round gen2 = RunGen2Inventory(session, request, call);
    Round round;
    round.result = gen2.result;
    round.antenna_mask = gen2.antenna_mask;
    for (const Gen2Read& read : gen2.reads)
        round.reads.push_back({read.id, read.rssi});
    return round;
}

Round Run6b(Session& session, Call& call) {
    unsigned char compare[8] = {};
    unsigned char frame_byte = 0;
    unsigned char uids[248] = {};
    unsigned int count = 0;
    call = Call();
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

class Inventory {
  public:
    Inventory(const InventoryOptions& options, Session& session)
        : options_(options), session_(session), id_key_(options.iso6b ? "uid" : "epc") {
        if (!options.iso6b) request_ = BuildGen2Request(options.request);
        if (request_.with_tid) id_key_ = "tid";
        SettleMask(request_, session);
    }

    int Once();
    int Repeat();

  private:
    Round RunRound(Call& call) {
        return options_.iso6b ? Run6b(session_, call) : RunGen2(session_, request_, call);
    }
    void EmitRead(const TagRead& read, const Round& round, long number,
                  Clock::time_point when) const;
    void Record(const Round& round, Clock::time_point when);
    void Draw(bool final);  // final: the last drawing, after the rounds ended
    void PrintTotals() const;
    // Whether the rounds are over: the count reached, or the time up (also when the pause
    // before the next round would end after it, so that no pause follows the last round).
    bool Finished(double pause_seconds) const;
    // Reopens the lost link, with a pause that grows to a few seconds, until it is back or
    // a stop was asked for.
    void Reconnect(bool live);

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
    bool reconnecting_ = false;
    mutable std::mutex mutex_;  // the counts, shared with the second Ctrl-C's totals
    int lines_drawn_ = 0;
    std::chrono::steady_clock::time_point last_draw_{};
};

void Inventory::EmitRead(const TagRead& read, const Round& round, long number,
                         Clock::time_point when) const {
    nlohmann::json line = {{"round", number}, {id_key_, Hex(read.id)}};
    if (read.rssi >= 0) line["rssi"] = read.rssi;
    line["antenna_mask"] = round.antenna_mask;
    EmitJson(line, when);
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
    if (JsonOutput()) {
        for (const TagRead& read : round.reads)
            EmitRead(read, round, 1, when);
        return kExitOk;
    }
    std::size_t width = std::string("EPC").size();
    for (const TagRead& read : round.reads)
        width = std::max(width, read.id.size() * 2);
    std::string header = id_key_ == "epc" ? "EPC" : id_key_ == "tid" ? "TID" : "UID";
    // The reader's RSSI byte as it comes: its documentation gives no conversion to dBm.
    if (!options_.iso6b) header += std::string(width - header.size() + 2, ' ') + "RSSI (raw)";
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
    const std::lock_guard<std::mutex> lock(mutex_);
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
    std::snprintf(row, sizeof row, "%-*s %7s %9s %-12s %-12s %8s", static_cast<int>(width),
                  id_key_ == "epc"   ? "EPC"
                  : id_key_ == "tid" ? "TID"
                                     : "UID",
                  "READS", "RSSI(raw)", "FIRST", "LAST", "READS/S");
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
        std::snprintf(row, sizeof row, "%-*s %7ld %9s %-12s %-12s %8.1f", static_cast<int>(width),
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
                     (reconnecting_ ? "  reconnecting" : "") + (final ? "" : "  (Ctrl-C stops)"))
        << "\n";
    ++lines;
    lines_drawn_ = lines;
    std::cout << out.str() << std::flush;
}

void Inventory::PrintTotals() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const double seconds = std::max(totals_.Seconds(), 1e-3);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(tag_reads_) / seconds);
    std::ostream& out = JsonOutput() ? std::cerr : std::cout;
    out << totals_.Heading(options_.iso6b ? "ISO 18000-6B inventory" : "inventory") << "\n"
        << tag_reads_ << " tag reads, " << order_.size() << " distinct tags, " << rate
        << " reads/s\n"
        << "errors: " << totals_.ErrorsText() << "\n"
        << std::flush;
    if (JsonOutput()) {
        EmitJson({{"totals",
                   {{"rounds", totals_.rounds()},
                    {"seconds", std::round(totals_.Seconds() * 1000) / 1000},
                    {"tag_reads", tag_reads_},
                    {"distinct_tags", order_.size()},
                    {"errors", totals_.errors()}}}});
    }
}

bool Inventory::Finished(double pause_seconds) const {
    if (options_.rounds > 0 && totals_.rounds() >= options_.rounds) return true;
    return options_.duration > 0 && totals_.Seconds() + pause_seconds >= options_.duration;
}

void Inventory::Reconnect(bool live) {
    std::chrono::milliseconds pause(500);
    constexpr std::chrono::milliseconds kLongestPause(4000);
    reconnecting_ = true;
    while (!StopRequested() && !Finished(0)) {
        if (live) {
            Draw(true);
        } else {
            std::cerr << "velmora inventory: reconnecting to " << session_.where() << " in "
                      << pause.count() / 1000.0 << " s\n";
        }
        if (!SleepUnlessStopped(pause)) break;
        try {
            session_.Reopen();
            reconnecting_ = false;
            if (!live) std::cerr << "velmora inventory: reconnected\n";
            return;
        } catch (const Failure& failure) {
            const std::lock_guard<std::mutex> lock(mutex_);
            last_error_ = failure.what();
            // With --rounds, a failed attempt uses up a round, so that the count still ends
            // the command while the reader stays away.
            if (options_.rounds > 0) {
                totals_.Round();
                totals_.Error("link lost");
            }
        }
        pause = std::min(pause * 2, kLongestPause);
    }
}

int Inventory::Repeat() {
    // Ctrl-C ends the rounds after the one in flight; a second Ctrl-C ends at once.
    CatchStopSignals([this] { PrintTotals(); });
    const bool live = !JsonOutput() && StdoutIsTerminal();
    const double pause = options_.interval_ms / 1000.0;
    while (!StopRequested()) {
        Call call;
        const Round round = RunRound(call);
        const auto when = Clock::now();
        long number = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            totals_.Round();
            number = totals_.rounds();
            if (round.result != 0) {
                totals_.Error(call.Kind(round.result));
                last_error_ = call.Kind(round.result);
            }
        }
        if (round.result != 0) {
            const std::string message = call.Message(round.result);
            if (JsonOutput()) {
                EmitJson(
                    {{"round", number},
                     {"error",
                      {{"command", "inventory"}, {"message", message}, {"result", round.result}}}},
                    when);
            }
            if (!live)
                std::cerr << "velmora inventory: round " << number << ": " << message << "\n";
            if (call.LinkLost(round.result) && !Finished(0)) Reconnect(live);
        } else {
            Record(round, when);
            for (const TagRead& read : round.reads) {
                if (JsonOutput()) {
                    EmitRead(read, round, number, when);
                } else if (!live) {
                    std::cout << TimeOfDay(when, true) << " " << Hex(read.id);
                    if (read.rssi >= 0) std::cout << " " << read.rssi;
                    std::cout << "\n";
                }
            }
            if (!live) std::cout.flush();
        }
        if (live) Draw(false);
        if (Finished(pause)) break;
        if (options_.interval_ms > 0) {
            SleepUnlessStopped(std::chrono::milliseconds(options_.interval_ms));
        }
    }
    ForgetSecondStop();
    if (live) Draw(true);
    PrintTotals();
    return totals_.errors() == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void Register_inventory(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<InventoryOptions>();
    CLI::App* command = tool.Add(
        app, "inventory", "List the tags in the field (once, or continuously with --watch)",
        [&tool, options] {
            if (options->iso6b &&
                (!options->request.mask.empty() || !options->request.tid.empty())) {
                throw UsageError("--mask and --tid are Gen2 options; --6b lists every tag");
            }
            auto session = tool.Open();
            Inventory inventory(*options, *session);
            const bool repeated = options->watch || options->rounds > 0 || options->duration > 0;
            return repeated ? inventory.Repeat() : inventory.Once();
        });
    command->add_flag("--watch,-w", options->watch,
                      "Inventory continuously until Ctrl-C (live table on a terminal)");
    AddJsonFlag(*command, "One JSON object per tag read, one per line");
    command->add_option("--duration", options->duration, "Stop after S seconds")
        ->type_name("S")
        ->check(PositiveSeconds());
    command->add_option("--rounds", options->rounds, "Stop after N inventory rounds")
        ->type_name("N")
        ->check(WholeNumber(1, kNoUpperBound));
    command->add_option("--interval", options->interval_ms, "Pause between rounds (0-3600000)")
        ->type_name("MS")
        ->check(WholeNumber(0, 3600000));
    command->add_flag("--6b", options->iso6b, "ISO 18000-6B tags instead of Gen2");
    AddGen2RequestOptions(*command, options->request);
}

}  // namespace velmora::tool

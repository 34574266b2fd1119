// velmora inventory: which tags are in the field.
//   one inventory                 a table (EPC, RSSI), or --json lines
//   --watch / --rounds / --duration   repeated rounds: on a terminal a live table (EPC, reads,
//                                 first and last seen, reads per second) under a status line;
//                                 elsewhere one line per tag read; totals at the end and on
//                                 Ctrl-C
//   --6b                          ISO 18000-6B tags (group select matching every tag)
// With several --reader URIs (--watch, --rounds, --duration) every reader runs its rounds on a
// thread of its own, and each tag is shown with the reader that read it (a READER column, a
// "reader" field in JSON).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "support/checks.h"
#include "support/gen2_records.h"
#include "support/gen2_request.h"
#include "support/hex.h"
#include "support/identity.h"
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

// Zero in `rounds` and `duration` means the option was not given. Their checks at registration
// accept only values above zero, so a plain > 0 test tells the two cases apart.
struct InventoryOptions {
    bool watch = false;
    double duration = 0;
    long rounds = 0;
    long interval_ms = 0;
    bool iso6b = false;
    Gen2RequestText request;
};

// One tag answer in the form both protocols share, so that everything after RunRound can ignore
// whether it came from Gen2 or 18000-6B.
struct TagRead {
    Bytes id;
    int rssi = -1;                  // -1: not reported
    std::uint8_t antenna_mask = 0;  // of the frame the read came in
};

// An empty `reads` with `result` 0 is a good round that met no tag, not an error. Callers must
// look at `result` before they use the reads.
struct Round {
    int result = 0;  // 0, or the library result of a failed round
    std::uint8_t antenna_mask = 0;
    std::vector<TagRead> reads;
};

// Copies the Gen2 answer field by field into the common Round. The reads are copied whatever the
// result is; RunReader drops them when the round failed.
Round RunGen2(ReaderSession& session, const Gen2Request& request, Call& call) {
    const Gen2Round gen2 = RunGen2Inventory(session, request, call);
    Round round;
    round.result = gen2.result;
    round.antenna_mask = gen2.antenna_mask;
    for (const Gen2Read& read : gen2.reads)
        round.reads.push_back({read.id, read.rssi, read.antenna_mask});
    return round;
}

Round Run6b(ReaderSession& session, Call& call) {
    // A group select matching every tag; 31 UIDs fill one answer.
    velmora_tag tags[64];
    std::size_t count = 0;
    // The caller's Call starts afresh. It is filled through Took only on a real failure, so a
    // round with tags or with none leaves it empty.
    call = Call();
    Round round;
    const int status = velmora_6b_inventory(session.reader(), tags, std::size(tags), &count);
    // No tag in the field is an ordinary outcome here: the round goes back with result 0 and no
    // reads, and counts as a good round.
    if (status == VELMORA_ERROR_NO_TAG) return round;
    if (status != VELMORA_SUCCESS) {
        round.result = session.Took(call, status);
        return round;
    }
    // Keeps the loop and the tags[0] access below inside the array, whatever count came back.
    count = std::min(count, std::size(tags));
    if (count > 0) round.antenna_mask = tags[0].antenna_mask;
    for (std::size_t i = 0; i < count; ++i) {
        // The flag means the tag's RSSI field holds nothing usable. It becomes -1, which the
        // output code then leaves out or shows as "-".
        const bool rssi = (tags[i].flags & VELMORA_TAG_NO_RSSI) == 0;
        round.reads.push_back({Bytes(tags[i].id, tags[i].id + tags[i].id_length),
                               rssi ? tags[i].rssi : -1, tags[i].antenna_mask});
    }
    return round;
}

// Runs the rounds and holds what they add up to. Once does a single round on reader 0 and prints
// it. Repeat runs RunReader per reader, which feeds good rounds to Record, sends lost links to
// Reconnect and has Draw or plain lines show the progress; PrintTotals closes. The tallies are
// guarded by mutex_, the output streams by output_.
class Inventory {
  public:
    // Keeps a reference to `options`, so the caller's object must outlive this one, but takes over
    // the readers.
    Inventory(const InventoryOptions& options, std::vector<std::unique_ptr<ReaderSession>> readers)
        : options_(options), readers_(std::move(readers)), id_key_(options.iso6b ? "uid" : "epc") {
        if (!options.iso6b) request_ = BuildGen2Request(options.request);
        // id_key_ is more than the JSON field name: it also picks the column heading, and only
        // "epc" turns on the GS1 identity. With TIDs requested, the ids are TIDs and must not be
        // decoded as EPCs.
        if (request_.with_tid) id_key_ = "tid";
        // Sized from the member readers_, because the parameter `readers` has already been moved
        // from.
        rounds_.assign(readers_.size(), 0);
    }

    int Once();
    int Repeat();

  private:
    bool Several() const { return readers_.size() > 1; }
    // The reader as the output names it: the URI it was opened with.
    const std::string& Name(std::size_t reader) const { return readers_[reader]->uri(); }
    // Takes no lock. Each session is used only by the thread of its own reader, so a slow round on
    // one reader does not hold up the others.
    Round RunRound(std::size_t reader, Call& call) {
        ReaderSession& session = *readers_[reader];
        return options_.iso6b ? Run6b(session, call) : RunGen2(session, request_, call);
    }
    // The rounds of one reader until they are over or a stop is asked for.
    void RunReader(std::size_t reader, bool live);
    void EmitRead(std::size_t reader, const TagRead& read, long number,
                  Clock::time_point when) const;
    void Record(std::size_t reader, const Round& round, Clock::time_point when);
    void Draw(bool final);  // final: the last drawing, after the rounds ended
    void PrintTotals() const;
    // Whether the rounds of `reader` are over: the count reached, or the time up (also when
    // the pause before the next round would end after it, so that no pause follows the last
    // round).
    bool Finished(std::size_t reader, double pause_seconds) const;
    // Reopens the lost link, with a pause that grows to a few seconds, until it is back or
    // a stop was asked for.
    void Reconnect(std::size_t reader, bool live);

    // One row of the live table. `reader`, `id`, `identity` and `first` are set when the row is
    // created; the other fields change with every read.
    struct Seen {
        std::size_t reader = 0;
        std::string id;
        std::string identity;  // the EPC's, "" when it is not a GS1 EPC
        long reads = 0;
        int rssi = -1;
        Clock::time_point first, last;
    };

    const InventoryOptions& options_;
    std::vector<std::unique_ptr<ReaderSession>> readers_;
    Gen2Request request_;
    std::string id_key_;
    // The map sorts by key, which would make rows jump as new tags arrive. This list keeps each
    // tag in its place. Both grow together in Record, so Draw can use at() on every key.
    std::vector<std::string> order_;  // keys of seen_, in the order first seen
    std::map<std::string, Seen> seen_;
    std::vector<long> rounds_;  // per reader
    long tag_reads_ = 0;
    Totals totals_;
    std::string last_error_;
    int reconnecting_ = 0;      // readers being reconnected
    mutable std::mutex mutex_;  // all of the above, shared by the readers' threads and the
                                // second Ctrl-C's totals
    std::mutex output_;         // one line or one drawing at a time
    // Height of the table now on the screen, which the next drawing moves up over. Only Draw
    // touches this and last_draw_, with output_ held.
    int lines_drawn_ = 0;
    std::chrono::steady_clock::time_point last_draw_{};
};

// Takes no lock itself. RunReader calls it with output_ held, so it must not lock output_ again.
void Inventory::EmitRead(std::size_t reader, const TagRead& read, long number,
                         Clock::time_point when) const {
    nlohmann::json line = {{"round", number}};
    if (Several()) line["reader"] = Name(reader);
    line[id_key_] = Hex(read.id);
    if (read.rssi >= 0) line["rssi"] = read.rssi;
    line["antenna_mask"] = read.antenna_mask;
    if (id_key_ == "epc") AddIdentity(line, DecodeEpc(read.id));
    EmitJson(line, when);
}

int Inventory::Once() {
    Call call;
    Round round;
    {
        // The inner scope ends the spinner before the result is checked or printed, so that it
        // does not mix with the output.
        const Spinner spinner("inventory");
        round = RunRound(0, call);
    }
    call.Check(round.result, call.TagError());
    const auto when = Clock::now();
    if (JsonOutput()) {
        for (const TagRead& read : round.reads)
            EmitRead(0, read, 1, when);
        return kExitOk;
    }
    std::size_t width = std::string("EPC").size();
    // Two hex digits per byte: a 12-byte EPC gives a width of 24. The start value of 3 is the
    // length of each of the three headings, so the subtraction for the header's padding cannot go
    // below zero.
    for (const TagRead& read : round.reads)
        width = std::max(width, read.id.size() * 2);
    std::string header = id_key_ == "epc" ? "EPC" : id_key_ == "tid" ? "TID" : "UID";
    // The reader's RSSI byte as it comes: its documentation gives no conversion to dBm.
    if (!options_.iso6b) header += std::string(width - header.size() + 2, ' ') + "RSSI (raw)";
    if (id_key_ == "epc") header += "  IDENTITY";
    std::cout << Paint(1, Tone::kBold, header) << "\n";
    for (const TagRead& read : round.reads) {
        std::string id = Hex(read.id);
        std::cout << id;
        if (read.rssi >= 0) {
            std::cout << std::string(width - id.size() + 2, ' ') << read.rssi;
        }
        if (id_key_ == "epc") {
            const std::string identity = IdentityText(DecodeEpc(read.id));
            if (!identity.empty()) {
                const std::string rssi = read.rssi >= 0 ? std::to_string(read.rssi) : "";
                // The RSSI heading is 10 characters wide and two spaces follow it, so value and
                // padding together must fill 12. An RSSI of "57" takes 2 and gets 10 spaces, which
                // puts the identity under its heading.
                std::cout << std::string(rssi.size() < 10 ? 12 - rssi.size() : 2, ' ') << identity;
            }
        }
        std::cout << "\n";
    }
    std::cout << round.reads.size() << (round.reads.size() == 1 ? " tag" : " tags")
              << " (antenna mask " << HexByte(round.antenna_mask) << ")\n";
    return kExitOk;
}

// Adds the reads of a good round to the tallies, all under one lock, so that a drawing or the
// totals never see half a round.
void Inventory::Record(std::size_t reader, const Round& round, Clock::time_point when) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const TagRead& read : round.reads) {
        const std::string id = Hex(read.id);
        // One row per reader and tag: a tag two readers see shows twice.
        const std::string key = Several() ? std::to_string(reader) + " " + id : id;
        // try_emplace finds or creates the row in one lookup. `fresh` is true only for a new key,
        // so the identity is decoded once per row and the key enters order_ once.
        auto [it, fresh] = seen_.try_emplace(key);
        if (fresh) {
            it->second.reader = reader;
            it->second.id = id;
            if (id_key_ == "epc") it->second.identity = IdentityText(DecodeEpc(read.id));
            it->second.first = when;
            order_.push_back(key);
        }
        // Counts reads, not rounds: a tag listed twice in one round adds two here and two to
        // tag_reads_.
        ++it->second.reads;
        it->second.last = when;
        // The latest read wins, also when it carries no RSSI: the row then goes back to "-".
        it->second.rssi = read.rssi;
        ++tag_reads_;
    }
}

void Inventory::Draw(bool final) {
    // output_ is taken before mutex_. Code that needs both must keep this order, or two readers'
    // threads could block each other for good. RunReader and Reconnect let go of mutex_ before
    // they take output_.
    const std::lock_guard<std::mutex> drawing(output_);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // At most about ten drawings a second, however short the rounds are. What a skipped drawing
    // would have shown is kept in the tallies and appears in the next one.
    if (!final && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    // The floor of a millisecond keeps the reads-per-second divisions below from dividing by zero
    // right after the start.
    const double seconds = std::max(totals_.Seconds(), 1e-3);
    std::ostringstream out;
    // Moves the cursor up to the first line of the previous drawing and clears from there to the
    // end of the screen. This works only if lines_drawn_ matches the line breaks written, so each
    // line added below must be counted in `lines`.
    if (lines_drawn_ > 0) out << "\033[" << lines_drawn_ << "F\033[J";
    int lines = 0;
    std::size_t width = 3;
    std::size_t reader_width = std::string("READER").size();
    for (const std::string& key : order_) {
        const Seen& tag = seen_.at(key);
        width = std::max(width, tag.id.size());
        if (Several()) reader_width = std::max(reader_width, Name(tag.reader).size());
    }
    const std::string reader_column =
        Several() ? "READER" + std::string(reader_width - 6 + 1, ' ') : "";
    // snprintf cuts a row that would not fit, so a very long id, URI or identity is shortened
    // rather than written past the end.
    char row[512];
    std::snprintf(row, sizeof row, "%s%-*s %7s %9s %-12s %-12s %8s%s", reader_column.c_str(),
                  static_cast<int>(width),
                  id_key_ == "epc"   ? "EPC"
                  : id_key_ == "tid" ? "TID"
                                     : "UID",
                  "READS", "RSSI(raw)", "FIRST", "LAST", "READS/S",
                  id_key_ == "epc" ? "  IDENTITY" : "");
    out << Paint(1, Tone::kBold, row) << "\n";
    ++lines;
    // Leaves room for the header, the "... and N more" line and the status line, with one row to
    // spare. On 24 rows, 20 tags fit; a 21st brings "... and 1 more", 23 lines in all. Were the
    // table taller than the screen, the cursor could not get back to its top.
    const int room = std::max(1, TerminalRows() - 4);
    int shown = 0;
    for (const std::string& key : order_) {
        if (shown == room && order_.size() > static_cast<std::size_t>(room)) {
            out << "... and " << order_.size() - static_cast<std::size_t>(room) << " more\n";
            ++lines;
            break;
        }
        const Seen& tag = seen_.at(key);
        const std::string rssi = tag.rssi >= 0 ? std::to_string(tag.rssi) : "-";
        std::string name;
        if (Several()) {
            name = Name(tag.reader);
            name += std::string(reader_width - name.size() + 1, ' ');
        }
        std::snprintf(row, sizeof row, "%s%-*s %7ld %9s %-12s %-12s %8.1f  %s", name.c_str(),
                      static_cast<int>(width), tag.id.c_str(), tag.reads, rssi.c_str(),
                      TimeOfDay(tag.first, false).c_str(), TimeOfDay(tag.last, false).c_str(),
                      static_cast<double>(tag.reads) / seconds, tag.identity.c_str());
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
                     (reconnecting_ > 0 ? "  reconnecting" : "") +
                     (final ? "" : "  (Ctrl-C stops)"))
        << "\n";
    ++lines;
    lines_drawn_ = lines;
    // The whole drawing goes out in one write, clearing codes included, so that no half-erased
    // table stays visible while the rows are put together.
    std::cout << out.str() << std::flush;
}

// Takes mutex_ because it can also run as the callback for a second Ctrl-C, while the readers'
// threads are still recording.
void Inventory::PrintTotals() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const double seconds = std::max(totals_.Seconds(), 1e-3);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(tag_reads_) / seconds);
    // In JSON mode the readable summary goes to stderr, so that stdout carries nothing but JSON
    // lines.
    std::ostream& out = JsonOutput() ? std::cerr : std::cout;
    out << totals_.Heading(options_.iso6b ? "ISO 18000-6B inventory" : "inventory") << "\n"
        << tag_reads_ << " tag reads, " << order_.size() << " distinct tags"
        << (Several() ? " (by reader)" : "") << ", " << rate << " reads/s\n"
        << "errors: " << totals_.ErrorsText() << "\n"
        << std::flush;
    if (JsonOutput()) {
        // The seconds are rounded to milliseconds: 12.34567 becomes 12345.67, then 12346, then
        // 12.346.
        EmitJson({{"totals",
                   {{"rounds", totals_.rounds()},
                    {"seconds", std::round(totals_.Seconds() * 1000) / 1000},
                    {"tag_reads", tag_reads_},
                    {"distinct_tags", order_.size()},
                    {"errors", totals_.errors()}}}});
    }
}

// Locks mutex_ itself, so no caller may hold it.
bool Inventory::Finished(std::size_t reader, double pause_seconds) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (options_.rounds > 0 && rounds_[reader] >= options_.rounds) return true;
    // With a duration of 10 s and a pause of 2 s, a round that ends at 8.3 s is the last: 8.3 + 2
    // reaches 10. A caller that is not about to pause passes 0 and so tests the time alone.
    return options_.duration > 0 && totals_.Seconds() + pause_seconds >= options_.duration;
}

void Inventory::Reconnect(std::size_t reader, bool live) {
    std::chrono::milliseconds pause(500);
    constexpr std::chrono::milliseconds kLongestPause(4000);
    ReaderSession& session = *readers_[reader];
    {
        // The lock has a scope of its own because the loop condition calls Finished, which takes
        // the same mutex.
        const std::lock_guard<std::mutex> lock(mutex_);
        ++reconnecting_;
    }
    // Pauses before each attempt, the first one included: 0.5, 1, 2, then 4 s every time. Finished
    // is asked again before each pause, so a duration that runs out or a used-up round count ends
    // the waiting too.
    while (!StopRequested() && !Finished(reader, 0)) {
        if (live) {
            // Passing true gets past the 100 ms limit, so that "reconnecting" is on the screen
            // before the pause begins.
            Draw(true);
        } else {
            const std::lock_guard<std::mutex> lock(output_);
            std::cerr << "velmora inventory: reconnecting to " << session.where() << " in "
                      << pause.count() / 1000.0 << " s\n";
        }
        if (!SleepUnlessStopped(pause)) break;
        try {
            session.Reopen();
            if (!live) {
                const std::lock_guard<std::mutex> lock(output_);
                std::cerr << "velmora inventory: reconnected"
                          << (Several() ? " to " + session.where() : std::string()) << "\n";
            }
            break;
        } catch (const Failure& failure) {
            const std::lock_guard<std::mutex> lock(mutex_);
            last_error_ = failure.what();
            // With --rounds, a failed attempt uses up a round, so that the count still ends
            // the command while the reader stays away.
            if (options_.rounds > 0) {
                totals_.Round();
                ++rounds_[reader];
                totals_.Error("link lost");
            }
        }
        pause = std::min(pause * 2, kLongestPause);
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Reached after a reopened link, a stop and a finished count alike, and matches the increment
    // at the top. Other readers may still be reconnecting, which is why this is a count and not a
    // flag.
    --reconnecting_;
}

// Body of one reader's rounds. With several readers it runs on many threads at once, so the shared
// tallies are touched only under mutex_ and the streams only under output_, never while a round is
// in flight.
void Inventory::RunReader(std::size_t reader, bool live) {
    const double pause = options_.interval_ms / 1000.0;
    while (!StopRequested()) {
        Call call;
        const Round round = RunRound(reader, call);
        const auto when = Clock::now();
        long number = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // A failed round counts like a good one, so --rounds 5 ends after five tries even if
            // some of them fail. `number` is this reader's own count, while totals_ adds up all
            // readers.
            totals_.Round();
            number = ++rounds_[reader];
            if (round.result != 0) {
                totals_.Error(call.Kind(round.result));
                last_error_ = call.Kind(round.result);
            }
        }
        if (round.result != 0) {
            const std::string message = call.Message(round.result, call.TagError());
            {
                // A failed round in JSON mode is reported twice: as a JSON line on stdout for
                // programs, and as text on stderr. The live table shows the error in its status
                // line instead.
                const std::lock_guard<std::mutex> lock(output_);
                if (JsonOutput()) {
                    nlohmann::json error = {
                        {"command", "inventory"}, {"message", message}, {"result", round.result}};
                    nlohmann::json line = {{"round", number}};
                    if (Several()) line["reader"] = Name(reader);
                    line["error"] = error;
                    EmitJson(line, when);
                }
                if (!live) {
                    std::cerr << "velmora inventory: "
                              << (Several() ? Name(reader) + ": " : std::string()) << "round "
                              << number << ": " << message << "\n";
                }
            }
            // Other errors simply lead to the next round. Only a lost link needs reopening, and
            // not when this was the last round anyway.
            if (call.LinkLost(round.result) && !Finished(reader, 0)) Reconnect(reader, live);
        } else {
            Record(reader, round, when);
            // Held for the whole round, so that the lines of one reader's round stay together when
            // others print at the same time.
            const std::lock_guard<std::mutex> lock(output_);
            for (const TagRead& read : round.reads) {
                if (JsonOutput()) {
                    EmitRead(reader, read, number, when);
                } else if (!live) {
                    std::cout << TimeOfDay(when, true) << " ";
                    if (Several()) std::cout << Name(reader) << " ";
                    std::cout << Hex(read.id);
                    if (read.rssi >= 0) std::cout << " " << read.rssi;
                    if (id_key_ == "epc") {
                        const std::string identity = IdentityText(DecodeEpc(read.id));
                        if (!identity.empty()) std::cout << " " << identity;
                    }
                    std::cout << "\n";
                }
            }
            // Flushed once per round, so that a program reading from a pipe gets the tags as they
            // come and not when a buffer fills.
            if (!live) std::cout.flush();
        }
        if (live) Draw(false);
        // Asked before the pause and with its length, so the command does not sleep only to find
        // its time is up.
        if (Finished(reader, pause)) break;
        if (options_.interval_ms > 0) {
            // The result can be ignored: if a stop cut the pause short, the loop condition sees
            // it.
            SleepUnlessStopped(std::chrono::milliseconds(options_.interval_ms));
        }
    }
}

int Inventory::Repeat() {
    // Ctrl-C ends the rounds after the one in flight; a second Ctrl-C ends at once.
    CatchStopSignals([this] { PrintTotals(); });
    const bool live = !JsonOutput() && StdoutIsTerminal();
    // Every thread is joined before the last drawing and the totals, which therefore cover all
    // rounds. A single reader runs on the calling thread.
    if (Several()) {
        std::vector<std::thread> threads;
        for (std::size_t reader = 0; reader < readers_.size(); ++reader)
            threads.emplace_back([this, reader, live] { RunReader(reader, live); });
        for (std::thread& thread : threads)
            thread.join();
    } else {
        RunReader(0, live);
    }
    // The callback given to CatchStopSignals holds `this`, and the Inventory is a local of the
    // command's action, so it has to be let go before this object ends.
    ForgetSecondStop();
    if (live) Draw(true);
    PrintTotals();
    // One failed round is enough for a failure exit code, even if later rounds went well. No lock
    // is needed, as the threads have ended.
    return totals_.errors() == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void Register_inventory(CLI::App& app, Tool& tool) {
    // Shared with the action below, because the options are filled in at parsing, after this
    // function has returned.
    auto options = std::make_shared<InventoryOptions>();
    CLI::App* command = tool.Add(
        app, "inventory", "List the tags in the field (once, or continuously with --watch)",
        [&tool, options] {
            // Both usage checks come before OpenReaders, so that a wrong command line is turned
            // down without opening a reader.
            if (options->iso6b &&
                (!options->request.mask.empty() || !options->request.tid.empty())) {
                throw UsageError("--mask and --tid are Gen2 options; --6b lists every tag");
            }
            // --rounds or --duration alone also means repeated rounds, so --rounds 1 goes through
            // Repeat and prints totals, unlike a plain inventory.
            const bool repeated = options->watch || options->rounds > 0 || options->duration > 0;
            // Once reads only reader 0; without this check any further --reader would be opened
            // and then ignored.
            if (!repeated && tool.connection.readers.size() > 1) {
                throw UsageError(
                    "--reader: one inventory takes one reader; several are for --watch, "
                    "--rounds or --duration");
            }
            Inventory inventory(*options, tool.OpenReaders());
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

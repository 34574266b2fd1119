// velmora listen: print what a reader in active mode sends on its own (see config
// --work-mode active), one line per tag record, until Ctrl-C; then the totals.
//   12:04:05.123 E2003412013050001000A000 raw RSSI 187 antenna 1 reads 3
//   --json: {"time", "epc" or "uid", "rssi", "antenna", "read_count", "reader_clock"}
// Nothing is sent to the reader; the reader API (velmora_active_read) decodes the frames, and
// skips bytes that are no intact active-mode frame.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "support/checks.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/stop.h"
#include "support/tool.h"
#include "support/totals.h"

namespace velmora::tool {
namespace {

// Polls the reader for the tag records it sends on its own and prints each one as it is taken,
// then the totals. The registered callback opens a session and hands it to a Listener, whose Run
// loops over three steps: wait briefly for records, stop on a link or read error, otherwise pass
// the batch to Take. Take updates the counters that PrintTotals reads, both under one mutex. A
// stop request, the end of the duration and an error all leave the loop the same way, through the
// totals; only an error changes the exit code.
constexpr std::uint32_t kWaitMs = 200;  // for the first record: how soon Ctrl-C is seen

// "2026-12-22T15:04:05": the reader's own clock, without a zone (it keeps none).
std::string ClockText(const velmora_clock& clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", clock.year, clock.month,
                  clock.day, clock.hour, clock.minute, clock.second);
    return text;
}

class Listener {
  public:
    explicit Listener(ReaderSession& session) : session_(session) {}

    int Run(double duration) {
        // The callback holds this object's address, and the Listener is a temporary that is gone
        // once Run returns.
        CatchStopSignals([this] { PrintTotals(); });
        std::vector<velmora_active_record> records(256);
        bool failed = false;
        // A duration of 0, the default, means no limit. The time is checked only between reads, so
        // a run can end slightly after the requested second.
        while (!StopRequested() && (duration <= 0 || totals_.Seconds() < duration)) {
            std::size_t count = 0;
            Call call;
            const int status = velmora_active_read(session_.reader(), kWaitMs, records.data(),
                                                   records.size(), &count);
            if (status == VELMORA_ERROR_LINK_CLOSED) {
                failed = true;
                std::cerr << "velmora listen: the connection was closed by the reader\n";
                break;
            }
            // A full buffer is no failure here: the records that did fit are still printed below.
            if (status != VELMORA_SUCCESS && status != VELMORA_ERROR_BUFFER_TOO_SMALL) {
                failed = true;
                std::cerr << "velmora listen: " << call.Message(session_.Took(call, status))
                          << "\n";
                break;
            }
            // The count may exceed the buffer: with 300 reported and room for 256, only 256 are
            // read, which keeps Take inside the vector.
            Take(records.data(), std::min(count, records.size()));
        }
        ForgetSecondStop();
        PrintTotals();
        return failed ? kExitFailure : kExitOk;
    }

  private:
    void Take(const velmora_active_record* records, std::size_t count) {
        // One time for the whole batch, so records returned by the same read carry the same time.
        const auto when = std::chrono::system_clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            const velmora_active_record& record = records[i];
            const Bytes id(record.tag.id, record.tag.id + record.tag.id_length);
            {
                // Held for the counters only and released before any output, so a slow terminal
                // does not keep PrintTotals waiting for it.
                const std::lock_guard<std::mutex> lock(mutex_);
                ++records_;
                distinct_.insert(Hex(id));
            }
            const bool gen2 = record.tag.protocol == VELMORA_GEN2;
            if (JsonOutput()) {
                EmitJson({{gen2 ? "epc" : "uid", Hex(id)},
                          {"rssi", record.tag.rssi},
                          {"antenna", record.tag.antenna},
                          {"read_count", record.read_count},
                          {"reader_clock", ClockText(record.seen)}},
                         when);
            } else {
                std::cout << TimeOfDay(when, true) << " " << Hex(id) << " raw RSSI "
                          << static_cast<unsigned>(record.tag.rssi) << " antenna "
                          << static_cast<unsigned>(record.tag.antenna) << " reads "
                          << record.read_count << (gen2 ? "" : " (ISO 18000-6B)") << "\n"
                          << std::flush;
            }
        }
    }

    void PrintTotals() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", totals_.Seconds());
        // With --json the readable summary goes to stderr, leaving stdout to the JSON lines.
        std::ostream& out = JsonOutput() ? std::cerr : std::cout;
        out << "--- listen: " << records_ << " tag records in " << seconds << " s ---\n"
            << distinct_.size() << " distinct tags\n"
            << std::flush;
        if (JsonOutput()) {
            // Seconds are parsed back from the rounded text, so both summaries agree: 12.34 is
            // shown as 12.3 in each.
            EmitJson({{"totals",
                       {{"seconds", std::stod(seconds)},
                        {"tag_records", records_},
                        {"distinct_tags", distinct_.size()}}}});
        }
    }

    ReaderSession& session_;
    Totals totals_;  // for the time since the start
    // Guards records_ and distinct_; mutable because PrintTotals is const and still has to lock
    // it.
    mutable std::mutex mutex_;
    long records_ = 0;
    std::set<std::string> distinct_;
};

}  // namespace

void Register_listen(CLI::App& app, Tool& tool) {
    // Shared with the callback, since the option is parsed and the command run after this function
    // has returned.
    auto duration = std::make_shared<double>(0);
    CLI::App* command =
        tool.Add(app, "listen", "Print the tag records a reader in active mode sends, until Ctrl-C",
                 [&tool, duration] {
                     auto session = tool.OpenReader();
                     return Listener(*session).Run(*duration);
                 });
    command->add_option("--duration", *duration, "Stop after S seconds")
        ->type_name("S")
        ->check(PositiveSeconds());
    AddJsonFlag(*command, "One JSON object per tag record");
}

}  // namespace velmora::tool

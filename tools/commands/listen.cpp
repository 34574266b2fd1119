// velmora listen: print what a reader in active mode sends on its own (see config
// --work-mode active), one line per tag record, until Ctrl-C; then the totals.
//   12:04:05.123 E2003412013050001000A000 raw RSSI 187 antenna 1 reads 3
//   --json: {"time", "epc" or "uid", "rssi", "antenna", "read_count", "reader_clock"}
// Nothing is sent to the reader. Bytes that are no intact active-mode frame are counted and
// skipped.
#include <velmora.h>

#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "support/active_records.h"
#include "support/checks.h"
#include "support/hex.h"
#include "support/json_output.h"
#include "support/outcome.h"
#include "support/stop.h"
#include "support/tool.h"
#include "support/totals.h"

namespace velmora::tool {
namespace {

constexpr int kGen2Kind = 1;
// The library reads active-mode data on TCP links of ports below this only.
constexpr int kActiveTcpPortLimit = 20000;
constexpr std::chrono::milliseconds kSerialPoll(50);  // a serial read does not wait

class Listener {
  public:
    explicit Listener(Session& session) : session_(session) {}

    int Run(double duration) {
        if (session_.tcp() && session_.handle() >= kActiveTcpPortLimit) {
            throw Failure("the library reads what a reader sends unasked on TCP ports 1024-" +
                          std::to_string(kActiveTcpPortLimit - 1) + " only, and " +
                          session_.where() +
                          " is above them: give the reader a lower port, or use its serial port");
        }
        CatchStopSignals([this] { PrintTotals(); });
        static unsigned char buffer[8000];  // a TCP read hands over up to 8000 bytes
        int failure = 0;
        while (!StopRequested() && (duration <= 0 || totals_.Seconds() < duration)) {
            int count = 0;
            const Call call;
            const int result = ReadActiveModeData(buffer, &count, session_.handle());
            if (result == 0 && count > 0) {
                Take(buffer, static_cast<std::size_t>(count));
            } else if (result == VELMORA_NO_ACTIVE_DATA && session_.tcp()) {
                failure = result;  // the TCP peer closed the connection
                std::cerr << "velmora listen: the connection was closed by the reader\n";
                break;
            } else if (result == VELMORA_ERR_INVALID_HANDLE) {
                failure = result;
                std::cerr << "velmora listen: " << call.Message(result) << "\n";
                break;
            } else if (!session_.tcp()) {
                std::this_thread::sleep_for(kSerialPoll);  // 0x0E: nothing queued yet
            }
            // TCP 0x30: a second without a byte, which is normal between rounds
        }
        ForgetSecondStop();
        PrintTotals();
        return failure == 0 ? kExitOk : kExitFailure;
    }

  private:
    void Take(const unsigned char* data, std::size_t count) {
        const auto when = std::chrono::system_clock::now();
        for (const ActiveRecord& record : stream_.Feed(data, count)) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++records_;
                distinct_.insert(Hex(record.id));
            }
            const bool gen2 = record.kind == kGen2Kind;
            if (JsonOutput()) {
                EmitJson({{gen2 ? "epc" : "uid", Hex(record.id)},
                          {"rssi", record.rssi},
                          {"antenna", record.antenna},
                          {"read_count", record.read_count},
                          {"reader_clock", record.reader_clock}},
                         when);
            } else {
                std::cout << TimeOfDay(when, true) << " " << Hex(record.id) << " raw RSSI "
                          << record.rssi << " antenna " << record.antenna << " reads "
                          << record.read_count << (gen2 ? "" : " (ISO 18000-6B)") << "\n"
                          << std::flush;
            }
        }
    }

    void PrintTotals() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", totals_.Seconds());
        std::ostream& out = JsonOutput() ? std::cerr : std::cout;
        out << "--- listen: " << records_ << " tag records in " << seconds << " s ---\n"
            << distinct_.size() << " distinct tags, " << stream_.dropped()
            << " bytes that were no active-mode frame\n"
            << std::flush;
        if (JsonOutput()) {
            EmitJson({{"totals",
                       {{"seconds", std::stod(seconds)},
                        {"tag_records", records_},
                        {"distinct_tags", distinct_.size()},
                        {"bytes_dropped", stream_.dropped()}}}});
        }
    }

    Session& session_;
    ActiveStream stream_;
    Totals totals_;  // for the time since the start
    mutable std::mutex mutex_;
    long records_ = 0;
    std::set<std::string> distinct_;
};

}  // namespace

void Register_listen(CLI::App& app, Tool& tool) {
    auto duration = std::make_shared<double>(0);
    CLI::App* command =
        tool.Add(app, "listen", "Print the tag records a reader in active mode sends, until Ctrl-C",
                 [&tool, duration] {
                     auto session = tool.Open();
                     return Listener(*session).Run(*duration);
                 });
    command->add_option("--duration", *duration, "Stop after S seconds")
        ->type_name("S")
        ->check(PositiveSeconds());
    AddJsonFlag(*command, "One JSON object per tag record");
}

}  // namespace velmora::tool

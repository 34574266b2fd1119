// velmora clock: read the reader's clock, or set it.
//   clock                               "2026-12-22 15:04:05"
//   clock --set now | "2026-12-22 15:04:05"
// The reader keeps six bytes: year since 2000, month, day, hour, minute, second, and no time
// zone; `--set now` gives it this computer's local time.

#include <cstdio>
#include <ctime>
#include <iostream>

#include "support/json_output.h"
#include "support/outcome.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

// Sets or reads the reader's clock; both ways end in the same six-byte array, which one pair of
// formatters prints. In that array the year counts from 2000, while velmora_clock carries the full
// year, so each path converts once. When setting, the text is checked before the reader is opened.
std::string Text(const unsigned char clock[6]) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 2000 + clock[0], clock[1],
                  clock[2], clock[3], clock[4], clock[5]);
    return text;
}

struct ClockOptions {
    std::string set;
};

// "2026-12-22T15:04:05": the reader's fields as ISO 8601, without a zone (it keeps none).
std::string IsoText(const unsigned char clock[6]) {
    std::string text = Text(clock);
    // Index 10 is the space after the ten characters of the date. The year comes from one byte,
    // 2000 to 2255, so it has four digits and the position is fixed.
    text[10] = 'T';
    return text;
}

int RunClock(Tool& tool, const ClockOptions& options) {
    unsigned char clock[6] = {};
    // An empty text counts as not given, and the clock is read instead.
    if (!options.set.empty()) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (options.set == "now") {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // std::tm counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
            year = local.tm_year + 1900;
            month = local.tm_mon + 1;
            day = local.tm_mday;
            hour = local.tm_hour;
            minute = local.tm_min;
            // All six numbers must convert: "2026-12-22 15:04" gives five and is rejected. The
            // year limits keep the offset from 2000 within 0 to 99.
            second = local.tm_sec;
        } else if (std::sscanf(options.set.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour,
                               &minute, &second) != 6 ||
                   year < 2000 || year > 2099) {
            throw UsageError("--set: '" + options.set +
                             "' is not a time: give now or \"YYYY-MM-DD HH:MM:SS\" (years "
                             "2000-2099)");
        }
        const int fields[6] = {year - 2000, month, day, hour, minute, second};
        for (int i = 0; i < 6; ++i)
            clock[i] = static_cast<unsigned char>(fields[i]);
        auto session = tool.OpenReader();
        // The library gets the full year, 2026, while the array above holds 26 and serves only the
        // printed text.
        const velmora_clock value{year, month, day, hour, minute, second};
        Call call;
        session->Require(call, velmora_set_clock(session->reader(), &value));
        if (JsonOutput()) {
            // This shows the time that was sent; the clock is not read back.
            EmitJson({{"reader_clock", IsoText(clock)}, {"set", true}});
        } else {
            std::cout << "clock set: " << Text(clock) << "\n";
        }
        return kExitOk;
    }
    auto session = tool.OpenReader();
    velmora_clock value{};
    Call call;
    session->Require(call, velmora_get_clock(session->reader(), &value));
    // The year goes back to its offset from 2000, because Text adds the 2000 again.
    const int fields[6] = {value.year - 2000, value.month,  value.day,
                           value.hour,        value.minute, value.second};
    for (int i = 0; i < 6; ++i)
        clock[i] = static_cast<unsigned char>(fields[i]);
    if (JsonOutput()) {
        EmitJson({{"reader_clock", IsoText(clock)}});
    } else {
        std::cout << Text(clock) << "\n";
    }
    return kExitOk;
}

}  // namespace

void Register_clock(CLI::App& app, Tool& tool) {
    // Shared with the callback, which runs after this function has returned.
    auto options = std::make_shared<ClockOptions>();
    CLI::App* command = tool.Add(app, "clock", "Read the reader's clock, or set it",
                                 [&tool, options] { return RunClock(tool, *options); });
    command
        ->add_option("--set", options->set,
                     "now (this computer's local time), or \"YYYY-MM-DD HH:MM:SS\"")
        ->type_name("TIME");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool

// velmora calibrate --table | --offset: run the reader's automatic power table or offset
// calibration, which takes several seconds (a spinner shows the time on a terminal).
#include <iostream>

#include "support/json_output.h"
#include "support/outcome.h"
#include "support/reader_session.h"
#include "support/spinner.h"
#include "support/tool.h"

namespace velmora::tool {
namespace {

struct CalibrateOptions {
    bool table = false;
    bool offset = false;
};

int RunCalibrate(Tool& tool, const CalibrateOptions& options) {
    if (options.table == options.offset) throw UsageError("give one of --table and --offset");
    auto session = tool.OpenReader();
    Call call(session->serial() ? 10.0 : 1.0);  // the time the long run may take on its link
    int status;
    {
        const Spinner spinner(options.table ? "automatic table run" : "automatic offset run");
        status = velmora_calibrate(
            session->reader(), options.table ? VELMORA_CALIBRATE_TABLE : VELMORA_CALIBRATE_OFFSET);
    }
    session->Require(call, status);
    if (JsonOutput()) {
        EmitJson({{"calibration", options.table ? "table" : "offset"}, {"done", true}});
    } else {
        std::cout << (options.table ? "automatic table run" : "automatic offset run") << ": done\n";
    }
    return kExitOk;
}

}  // namespace

void Register_calibrate(CLI::App& app, Tool& tool) {
    auto options = std::make_shared<CalibrateOptions>();
    CLI::App* command = tool.Add(app, "calibrate", "Run the automatic power calibration",
                                 [&tool, options] { return RunCalibrate(tool, *options); });
    command->add_flag("--table", options->table, "The automatic power table run (AutoTable)");
    command->add_flag("--offset", options->offset, "The automatic offset run (AutoOffset)");
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool

// velmora info: the reader's identification fields and its system parameter record.
#include <iostream>

#include "support/reader_settings.h"
#include "support/tool.h"

namespace velmora::tool {

void Register_info(CLI::App& app, Tool& tool) {
    auto json = std::make_shared<bool>(false);
    CLI::App* command =
        tool.Add(app, "info", "Identify the reader and show its parameters", [&tool, json] {
            auto session = tool.Open();
            const Identity identity = ReadIdentity(*session);
            const SystemRecord record = ReadSystemRecord(*session);
            if (*json) {
                nlohmann::json out = IdentityJson(identity);
                out["system"] = SystemJson(record);
                std::cout << out.dump() << "\n";
                return kExitOk;
            }
            std::cout << "reader on " << session->where() << "\n";
            PrintLabelled(IdentityLines(identity));
            std::cout << "\nsystem parameters\n";
            PrintLabelled(SystemLines(record));
            return kExitOk;
        });
    command->add_flag("--json", *json, "One JSON object");
}

}  // namespace velmora::tool

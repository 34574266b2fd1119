// velmora info: the reader's identification fields and its system parameter record.
#include <iostream>

#include "support/json_output.h"
#include "support/reader_settings.h"
#include "support/tool.h"

namespace velmora::tool {

// Reads the identity and then the system record over one session, and prints both as text or as a
// single JSON object with the record under "system". Both reads finish before any output starts,
// so a failure in the second one does not leave half a report on stdout.
void Register_info(CLI::App& app, Tool& tool) {
    CLI::App* command =
        tool.Add(app, "info", "Identify the reader and show its parameters", [&tool] {
            auto session = tool.OpenReader();
            const Identity identity = ReadIdentity(*session);
            const SystemRecord record = ReadSystemRecord(*session);
            if (JsonOutput()) {
                nlohmann::json out = IdentityJson(identity);
                out["system"] = SystemJson(record);
                EmitJson(out);
                return kExitOk;
            }
            std::cout << "reader on " << session->where() << "\n";
            PrintLabelled(IdentityLines(identity));
            std::cout << "\nsystem parameters\n";
            PrintLabelled(SystemLines(record));
            return kExitOk;
        });
    AddJsonFlag(*command, "One JSON object");
}

}  // namespace velmora::tool

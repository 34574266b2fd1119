// The operations a gateway offers (the HTTP API's), reachable over MQTT with --mqtt-commands.
// The gateway implements this with the same code and the same checks as its HTTP handlers, so
// a request over MQTT can do exactly what the same request over HTTP can, and no more.
#pragma once

#include <string>

namespace velmora::gateway::mqtt {

struct CommandReply {
    int status = 200;         // the HTTP status the same request over HTTP would get
    std::string json = "{}";  // the body the HTTP API would answer (a problem object on errors)
};

class CommandHandler {
  public:
    virtual ~CommandHandler() = default;
    // operation: the last topic level (letters a-z, digits, '_' and '-'); body: a JSON object
    // of at most kMaxCommandBytes. Runs on the publisher's command thread, one at a time; it may
    // take as long as the operation does.
    virtual CommandReply Run(const std::string& operation, const std::string& body) = 0;
};

}  // namespace velmora::gateway::mqtt

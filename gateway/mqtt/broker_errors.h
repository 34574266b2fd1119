// One line saying why the broker could not be reached or was lost, and what to try.
#pragma once

#include <string>

#include "gateway/mqtt/options.h"

namespace velmora::gateway::mqtt {

// rc: the client library's result; connack: the broker's refusal code (0 when none); error: the
// errno after the call; connected: whether the connection had been up.
std::string LossReason(const Settings& settings, int rc, int connack, int error, bool connected);

}  // namespace velmora::gateway::mqtt

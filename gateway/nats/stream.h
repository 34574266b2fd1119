// The JetStream stream the events go to: created when missing with the configuration's subjects,
// replicas and limits, or checked when it exists (a difference is said in one line, and the
// stream is used as it is: a running fleet's stream is changed by its operator, not by a gateway).
#pragma once

#include <nats/nats.h>

#include <string>

#include "gateway/nats/options.h"

namespace velmora::gateway::nats {

struct StreamResult {
    bool ready = false;  // it exists now (created or found)
    bool created = false;
    std::string line;  // what to log: the creation, a difference, or why it failed
};

StreamResult EnsureStream(jsCtx* js, const Settings& settings);

// Whether a subject filter (with * and >) takes the subject.
bool SubjectMatches(const std::string& filter, const std::string& subject);

}  // namespace velmora::gateway::nats

// The one-line reasons of the NATS output's failures to connect, for the log: what happened and
// what to try. Never a password, token or seed.
#pragma once

#include <nats/nats.h>

#include <string>

#include "gateway/nats/options.h"

namespace velmora::gateway::nats {

std::string ConnectReason(const Settings& settings, natsStatus status);
std::string SetupReason(const Settings& settings, natsStatus status);  // options refused
std::string RedactedUrl(const std::string& url);                       // without a user or password
}  // namespace velmora::gateway::nats

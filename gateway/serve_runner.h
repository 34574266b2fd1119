// `velmora serve` without its command line: checks the options, starts the gateway and its
// HTTP server, prints where the console is, and runs until told to stop.
#pragma once

#include <functional>
#include <ostream>

#include "gateway/serve_options.h"

namespace velmora::gateway {

// The environment variable that may hold the token (never the command line).
inline constexpr const char* kTokenVariable = "VELMORA_GATEWAY_TOKEN";

// Throws std::runtime_error (or std::invalid_argument for a bad option) saying what is wrong.
void CheckServeOptions(const ServeOptions& options);

// Serves until `wait` returns. The first line on `out` is the console's URL; `err` gets what
// people should know (a reader that is not there, a request refused). Throws when it cannot
// start.
void Serve(const ServeOptions& options, const ReaderOpener& opener, std::ostream& out,
           std::ostream& err, const std::function<void(Gateway&)>& wait);

}  // namespace velmora::gateway

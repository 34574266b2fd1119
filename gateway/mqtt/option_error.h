// The error of a bad MQTT option, shared by the option checks (options.h) and the selection's
// (selection.h).
#pragma once

#include <stdexcept>

namespace velmora::gateway::mqtt {

// A bad option: the message names the option and says what to try.
class OptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora::gateway::mqtt

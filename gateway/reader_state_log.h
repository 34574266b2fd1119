// Says on stderr what becomes of each reader: why it is not up (the first failure, and again
// whenever the reason changes), when it comes up after that, and when its link is lost. An
// EventSink of the gateway, so that it sees the same state events as every other output.
#pragma once

#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "gateway/event.h"

namespace velmora::gateway {

class ReaderStateLog final : public EventSink {
  public:
    // `uris`: each reader's URI by name, for the messages.
    ReaderStateLog(std::ostream& err, std::map<std::string, std::string> uris);
    void Publish(const Event& event) override;

  private:
    std::ostream& err_;
    std::map<std::string, std::string> uris_;
    std::mutex mutex_;
    std::map<std::string, std::string> said_;  // per reader: the last thing said
};

}  // namespace velmora::gateway

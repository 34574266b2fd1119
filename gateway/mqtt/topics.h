// The topic tree of one gateway:
//   <prefix>/<gateway>/state                     retained; last will "offline"
//   <prefix>/<gateway>/<reader>/events           every event of the reader, QoS 1
//   <prefix>/<gateway>/<reader>/business         its business events (zone_..., door_...), QoS 1
//   <prefix>/<gateway>/<reader>/state            retained: the reader's latest state event
//   <prefix>/<gateway>/cmd/<operation>           requests (with --mqtt-commands)
//   <prefix>/<gateway>/reply/...                 replies; the only place a request may point to
// A reader name becomes one topic level: '/', '+', '#', '%' and control characters are written
// as %XX, so any configured name stays one level and can never reach another reader's topics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::gateway::mqtt {

class Topics {
  public:
    Topics(const std::string& prefix, const std::string& gateway);

    std::string GatewayState() const { return base_ + "/state"; }
    std::string Events(std::string_view reader) const;
    std::string Batch(std::string_view reader) const;  // a round's events as one array
    std::string Business(std::string_view reader) const;
    std::string ReaderState(std::string_view reader) const;
    std::string CommandFilter() const { return base_ + "/cmd/+"; }
    std::string DefaultReply(std::string_view operation) const;
    // The operation of a command topic, or nothing when the topic is not one.
    std::optional<std::string> CommandOperation(std::string_view topic) const;
    // A reply topic a request may name: below <prefix>/<gateway>/reply/, no wildcards.
    bool AllowedReply(std::string_view topic) const;

  private:
    std::string base_;
};

// One topic level for a name (see above).
std::string TopicLevel(std::string_view name);

// A prefix: one or more levels, none empty, no wildcards, at most 128 bytes.
bool ValidPrefix(std::string_view prefix);

}  // namespace velmora::gateway::mqtt

// The NATS subjects and message ids of one gateway:
//   <prefix>.<gateway>.<reader>.events   one event a message (a JSON object)
//   <prefix>.<gateway>.<reader>.batch    the events of one inventory round (a JSON array)
// A gateway id or reader name is one subject token: a '.' in it is written "%2E" (names hold no
// '%'), so wildcards like <prefix>.*.*.events match every reader of every gateway.
//
// Business events (the gateway's own derived events, once they are made) go on
// <prefix>.<gateway>.<reader>.<kind> through Subject(): the stream's default subjects
// (<prefix>.>) take them without a change.
//
// Nats-Msg-Id: <gateway>:<reader>:<run>:<sequence>, the run being the gateway process's start
// (ms since 1970) and the sequence the reader's sequence number of the message's (first) event.
// ':' appears in no name, so ids of different readers never collide; the run keeps a restarted
// gateway, whose readers count from 1 again, from having its new events taken for repeats.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway::nats {

// Tokens of letters, digits, '_' and '-' joined by '.'.
bool ValidPrefix(const std::string& prefix);

// A name as one subject token.
std::string SubjectToken(const std::string& name);

class Subjects {
  public:
    Subjects(std::string prefix, const std::string& gateway_id);
    std::string Events(const std::string& reader) const { return Subject(reader, "events"); }
    std::string Batch(const std::string& reader) const { return Subject(reader, "batch"); }
    std::string Subject(const std::string& reader, const std::string& kind) const;

  private:
    std::string base_;  // "<prefix>.<gateway>."
};

std::string MessageId(const std::string& gateway_id, const std::string& reader, std::uint64_t run,
                      std::uint64_t sequence);

}  // namespace velmora::gateway::nats

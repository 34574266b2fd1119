// One record of an output's queue and spool: bytes to deliver, with the key they belong to (a
// reader, a destination) and that key's own sequence number. The spool keeps the fields as they
// are and never looks into the bytes; what they mean is the output's business.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::gateway::spool {

struct Record {
    std::uint64_t id = 0;        // the producer's own number (a gateway event's id, say)
    std::string key;             // who the record belongs to
    std::uint64_t sequence = 0;  // the key's number
    std::string kind;            // what sort of record it is, for the output's filters
    std::int64_t time_ms = 0;    // when it happened, ms since 1970 UTC
    std::string bytes;           // the body
};

}  // namespace velmora::gateway::spool

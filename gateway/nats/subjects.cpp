/*
 * Checks the subject prefix and joins subjects and message ids from their parts; gateway and
 * reader names are escaped in subjects, while the kind and the parts of a message id go in as
 * given.
 */
#include "gateway/nats/subjects.h"

#include <cctype>

namespace velmora::gateway::nats {

bool ValidPrefix(const std::string& prefix) {
    if (prefix.empty() || prefix.size() > 128) return false;
    // True at the start and after each dot, so a dot or the end met while it is set means an empty
    // token: ".a", "a..b" and "a." are refused.
    bool token_start = true;
    for (const char c : prefix) {
        if (c == '.') {
            if (token_start) return false;
            token_start = true;
            continue;
        }
        // isalnum is undefined for negative values, which a plain char can hold.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
        token_start = false;
    }
    return !token_start;
}

std::string SubjectToken(const std::string& name) {
    std::string token;
    token.reserve(name.size());
    for (const char c : name) {
        if (c == '.') {
            token += "%2E";
        } else {
            token += c;
        }
    }
    return token;
}

Subjects::Subjects(std::string prefix, const std::string& gateway_id)
    : base_(std::move(prefix) + "." + SubjectToken(gateway_id) + ".") {}

std::string Subjects::Subject(const std::string& reader, const std::string& kind) const {
    return base_ + SubjectToken(reader) + "." + kind;
}

std::string MessageId(const std::string& gateway_id, const std::string& reader, std::uint64_t run,
                      std::uint64_t sequence) {
    return gateway_id + ":" + reader + ":" + std::to_string(run) + ":" + std::to_string(sequence);
}

}  // namespace velmora::gateway::nats

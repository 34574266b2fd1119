/*
 * Builds the topics of one gateway from a common base and checks the topics that requests bring
 * in. Names pass through TopicLevel on the way out, while CommandOperation and AllowedReply
 * compare incoming topics with the same base.
 */
#include "gateway/mqtt/topics.h"

#include <algorithm>

namespace velmora::gateway::mqtt {

// The prefix is used as given, since it may span several levels; ValidPrefix is the check for it.
Topics::Topics(const std::string& prefix, const std::string& gateway)
    : base_(prefix + "/" + TopicLevel(gateway)) {}

std::string Topics::Events(std::string_view reader) const {
    return base_ + "/" + TopicLevel(reader) + "/events";
}

std::string Topics::Batch(std::string_view reader) const {
    return base_ + "/" + TopicLevel(reader) + "/batch";
}

std::string Topics::Business(std::string_view reader) const {
    return base_ + "/" + TopicLevel(reader) + "/business";
}

std::string Topics::ReaderState(std::string_view reader) const {
    return base_ + "/" + TopicLevel(reader) + "/state";
}

std::string Topics::DefaultReply(std::string_view operation) const {
    return base_ + "/reply/" + TopicLevel(operation);
}

std::optional<std::string> Topics::CommandOperation(std::string_view topic) const {
    const std::string head = base_ + "/cmd/";
    if (topic.substr(0, head.size()) != head) return std::nullopt;
    std::string_view operation = topic.substr(head.size());
    // Only lower-case letters, digits, '_' and '-' pass, so a further '/' makes the topic no
    // command.
    if (operation.empty() || operation.size() > 64) return std::nullopt;
    const bool plain = std::all_of(operation.begin(), operation.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (!plain) return std::nullopt;
    return std::string(operation);
}

bool Topics::AllowedReply(std::string_view topic) const {
    const std::string head = base_ + "/reply/";
    // The explicit length 3 keeps the NUL in the set; a plain C string would end before it.
    return topic.size() > head.size() && topic.size() <= 512 &&
           topic.substr(0, head.size()) == head &&
           topic.find_first_of(std::string_view("+#\0", 3)) == std::string_view::npos;
}

std::string TopicLevel(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string level;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped too, so "a/b" becomes "a%2Fb" while a name already spelled "a%2Fb"
        // becomes "a%252Fb". Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
        if (c == '/' || c == '+' || c == '#' || c == '%' || byte < 0x20 || byte == 0x7F) {
            level += '%';
            level += kHex[byte >> 4];
            level += kHex[byte & 0xF];
        } else {
            level += c;
        }
    }
    // An empty name would otherwise leave an empty level between two slashes.
    return level.empty() ? "%00" : level;
}

bool ValidPrefix(std::string_view prefix) {
    if (prefix.empty() || prefix.size() > 128 || prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos) {
        return false;
    }
    return std::none_of(prefix.begin(), prefix.end(), [](char c) {
        return c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20;
    });
}

}  // namespace velmora::gateway::mqtt

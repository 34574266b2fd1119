// The form of a failure's one line, as the reader API writes it in its error detail and its
// callers read it: "[command 0x21: ]what happened; what to try". What happened never holds
// the separator, so a caller that says what to try in its own terms takes the first part and
// adds its own advice. The words of what happened are written here, once, for the reader
// API's detail and for the tool's calls on the C interface, which have no detail.
#pragma once

#include <velmora/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace velmora::failure_line {

// Between what happened and what to try.
inline constexpr std::string_view kAdviceSeparator = "; ";

// The part of `message` that says what happened: without the command code a failed exchange
// puts first ("command 0x21: ") and without the advice after the separator.
inline std::string_view WhatHappened(std::string_view message) {
    constexpr std::string_view kCommand = "command 0x";
    constexpr std::size_t kCommandPrefix = kCommand.size() + 4;  // "command 0x21: "
    if (message.size() > kCommandPrefix && message.substr(0, kCommand.size()) == kCommand &&
        message.substr(kCommand.size() + 2, 2) == ": ") {
        message.remove_prefix(kCommandPrefix);
    }
    return message.substr(0, message.find(kAdviceSeparator));
}

// The Gen2 name of a tag error code, to stand before the reader API's phrase for it
// (velmora_tag_error_text) where the phrase does not say it already; "" for the others.
inline const char* TagErrorNamePrefix(unsigned code) {
    switch (code) {
        case 0x02:
            return "insufficient privileges: ";
        case 0x03:
            return "memory overrun: ";
        default:
            return "";
    }
}

// Whether the bytes that came look like text rather than reader frames: a reader's frame
// has its address and command code in bytes 1 and 2, seldom both printable.
inline bool LooksLikeText(const std::uint8_t* bytes, std::size_t count) {
    if (count < 4) return false;
    std::size_t printable = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\t') {
            ++printable;
        }
    }
    return printable * 10 >= count * 9;
}

// What a failed exchange found, for its words.
struct Facts {
    int kind = VELMORA_SUCCESS;   // the reader API's error kind
    unsigned status = 0;          // the reader's Status (READER_STATUS)
    std::uint32_t bytes = 0;      // bytes that came
    const std::uint8_t* start{};  // the first of them (`startCount`), for a look at text
    std::size_t startCount = 0;
    std::uint32_t noByteMs = 0;   // the limit for the first byte (0: not known)
    std::uint32_t elapsedMs = 0;  // how long the receive waited
    int tagError = -1;            // the tag's error code, -1: none
    const char* linkName = "";    // "serial", "tcp", ...
};

// The first bytes that came, as text in quotes, "..." when more came; characters that could
// end what happened (the separator's ';', a quote) or are not printable are blanks.
inline void QuoteSample(const Facts& facts, char* out, std::size_t size) {
    constexpr std::size_t kShown = 24;
    char text[kShown + 1] = {};
    std::size_t shown = facts.startCount < kShown ? facts.startCount : kShown;
    if (facts.bytes < shown) shown = facts.bytes;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t byte = facts.start[i];
        const bool safe = byte >= 0x20 && byte < 0x7F && byte != ';' && byte != '"';
        text[i] = safe ? static_cast<char>(byte) : ' ';
    }
    std::snprintf(out, size, "\"%s%s\"", text, facts.bytes > kShown ? "..." : "");
}

// What happened, with the facts a caller cannot see otherwise: the time limit, the bytes that
// came (quoted when they are text), the reader's Status, the tag's error code.
inline void WriteWhatHappened(const Facts& facts, char* what, std::size_t size) {
    const std::uint32_t bytes = facts.bytes;
    switch (facts.kind) {
        case VELMORA_SUCCESS:
            std::snprintf(what, size, "no failure");
            return;
        case VELMORA_ERROR_NO_ANSWER:
            if (facts.noByteMs == 0) break;
            std::snprintf(what, size, "no byte from the reader within %g s",
                          facts.noByteMs / 1000.0);
            return;
        case VELMORA_ERROR_INCOMPLETE:
            if (LooksLikeText(facts.start, facts.startCount < bytes ? facts.startCount : bytes)) {
                char quoted[40];
                QuoteSample(facts, quoted, sizeof quoted);
                std::snprintf(what, size,
                              "%u bytes came that are not reader frames, text such as %s",
                              static_cast<unsigned>(bytes), quoted);
            } else {
                std::snprintf(what, size, "incomplete answer after %.1f s: %u byte%s came",
                              facts.elapsedMs / 1000.0, static_cast<unsigned>(bytes),
                              bytes == 1 ? "" : "s");
            }
            return;
        case VELMORA_ERROR_CRC:
            std::snprintf(what, size, "the reader's answer failed its CRC check");
            return;
        case VELMORA_ERROR_COMMAND_MISMATCH:
            std::snprintf(what, size, "the answer was for another command");
            return;
        case VELMORA_ERROR_READER_STATUS: {
            const char* words = facts.status == 0xFE ? "the reader does not know this command"
                                : facts.status == 0xFD
                                    ? "the reader did not accept the command's length"
                                : facts.status == 0xFF ? "the reader refused a parameter value"
                                                       : nullptr;
            if (words == nullptr) {
                std::snprintf(what, size, "the reader answered with status 0x%02X", facts.status);
            } else {
                std::snprintf(what, size, "%s (status 0x%02X)", words, facts.status);
            }
            return;
        }
        case VELMORA_ERROR_TAG:
            if (facts.tagError >= 0) {
                const auto code = static_cast<unsigned>(facts.tagError);
                std::snprintf(what, size, "the tag refused: %s%s (tag error 0x%02X, status 0xFC)",
                              TagErrorNamePrefix(code), velmora_tag_error_text(facts.tagError),
                              code);
            } else {
                std::snprintf(what, size, "the tag reported an error (status 0xFC)");
            }
            return;
        case VELMORA_ERROR_NO_TAG:
            std::snprintf(what, size, "no tag answered (status 0xFB)");
            return;
        case VELMORA_ERROR_LINK_CLOSED:
            std::snprintf(what, size, "the %s link was closed or lost", facts.linkName);
            return;
        default:
            break;
    }
    std::snprintf(what, size, "%s", velmora_strerror(facts.kind));
}

}  // namespace velmora::failure_line

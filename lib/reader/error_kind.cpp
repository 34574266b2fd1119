#include "reader/error_kind.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "codecs/failure/failure_line.h"

#include "link/result_codes.h"

namespace velmora::reader {
namespace {

// What to try, per kind.
const char* Advice(int kind, LinkKind link) {
    switch (kind) {
        case VELMORA_ERROR_NO_ANSWER:
            return link == LinkKind::Serial
                       ? "check the cable, the baud rate (?baud=) and the reader address "
                         "(?address=)"
                       : "check that the reader is powered and the address (?address=) is right";
        case VELMORA_ERROR_INCOMPLETE:
            return "the line may be noisy or the baud rate wrong; try again";
        case VELMORA_ERROR_CRC:
            return "the line is noisy or another device talks on it; try again";
        case VELMORA_ERROR_COMMAND_MISMATCH:
            return "a late answer to an earlier request came; try again";
        case VELMORA_ERROR_READER_STATUS:
            return "the reader refused the request; check its parameters";
        case VELMORA_ERROR_TAG:
            return "check the password, the lock state and the address range";
        case VELMORA_ERROR_NO_TAG:
            return "bring the tag into the field, or check the EPC or mask that names it";
        case VELMORA_ERROR_PARAMETER:
            return "nothing was sent; check the arguments";
        case VELMORA_ERROR_LINK_CLOSED:
            return "the link is lost; velmora_reconnect() reopens it";
        default:
            return "";
    }
}

// What to try for a tag's own error: the advice that fits its code.
const char* TagAdvice(std::uint32_t code) {
    switch (code) {
        case 0x02:
            return "check the access password";
        case 0x03:
            return "check the word address and count against the tag's memory";
        case 0x04:
            return "the area is locked; unlock it (with the access password) first";
        case 0x0B:
            return "bring the tag nearer the antenna";
        default:
            return "check the password, the lock state and the address range";
    }
}

const char* TagErrorPhrase(std::uint32_t code) {
    return velmora_tag_error_text(static_cast<int>(code));
}

// The Gen2 name of a tag error code where its phrase does not say it already.
const char* TagErrorName(std::uint32_t code) {
    switch (code) {
        case 0x02:
            return "insufficient privileges: ";
        case 0x03:
            return "memory overrun: ";
        default:
            return "";
    }
}

constexpr const char* kSeparator = "; ";
static_assert(std::string_view(kSeparator) == failure_line::kAdviceSeparator);

// Whether the bytes that came look like text rather than reader frames: a reader's frame
// has its address and command code in bytes 1 and 2, seldom both printable.
bool LooksLikeText(const std::uint8_t* bytes, std::size_t count) {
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

// The first bytes that came, as text in quotes, "..." when more came.
void Quote(const Failure& failure, char* out, std::size_t size) {
    constexpr std::size_t kShown = 24;
    char text[kShown + 1] = {};
    const std::size_t shown = failure.bytesReceived < kShown ? failure.bytesReceived : kShown;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint8_t byte = failure.receivedStart[i];
        text[i] = failure_line::SafeInSample(byte) ? static_cast<char>(byte) : ' ';
    }
    std::snprintf(out, size, "\"%s%s\"", text, failure.bytesReceived > kShown ? "..." : "");
}

// What happened, with the facts the failure holds: the time limit, the bytes that came, the
// reader's Status, the tag's error code. Never holds the advice separator.
void WriteWhatHappened(const Failure& failure, int kind, int tag_error, char* what,
                       std::size_t size) {
    const std::uint32_t bytes = failure.bytesReceived;
    switch (kind) {
        case VELMORA_SUCCESS:
            std::snprintf(what, size, "no failure");
            return;
        case VELMORA_ERROR_NO_ANSWER: {
            const std::uint32_t limit =
                failure.wait.noDataMs != 0 ? failure.wait.noDataMs : failure.wait.overallMs;
            if (limit == 0) break;
            std::snprintf(what, size, "no byte from the reader within %g s", limit / 1000.0);
            return;
        }
        case VELMORA_ERROR_INCOMPLETE: {
            const std::size_t sampled = bytes < kReceivedSampleBytes ? bytes : kReceivedSampleBytes;
            if (LooksLikeText(failure.receivedStart, sampled)) {
                char quoted[40];
                Quote(failure, quoted, sizeof quoted);
                std::snprintf(what, size,
                              "%u bytes came that are not reader frames, text such as %s",
                              static_cast<unsigned>(bytes), quoted);
            } else {
                std::snprintf(what, size, "incomplete answer after %.1f s: %u byte%s came",
                              failure.wait.elapsedMs / 1000.0, static_cast<unsigned>(bytes),
                              bytes == 1 ? "" : "s");
            }
            return;
        }
        case VELMORA_ERROR_CRC:
            std::snprintf(what, size, "the reader's answer failed its CRC check");
            return;
        case VELMORA_ERROR_COMMAND_MISMATCH:
            std::snprintf(what, size, "the answer was for another command");
            return;
        case VELMORA_ERROR_READER_STATUS: {
            const auto status = static_cast<unsigned>(failure.result & 0xFF);
            const char* words = status == 0xFE   ? "the reader does not know this command"
                                : status == 0xFD ? "the reader did not accept the command's length"
                                : status == 0xFF ? "the reader refused a parameter value"
                                                 : nullptr;
            if (words == nullptr) {
                std::snprintf(what, size, "the reader answered with status 0x%02X", status);
            } else {
                std::snprintf(what, size, "%s (status 0x%02X)", words, status);
            }
            return;
        }
        case VELMORA_ERROR_TAG:
            if (tag_error >= 0) {
                std::snprintf(what, size, "the tag refused: %s%s (tag error 0x%02X, status 0xFC)",
                              TagErrorName(failure.tagError), TagErrorPhrase(failure.tagError),
                              static_cast<unsigned>(tag_error));
            } else {
                std::snprintf(what, size, "the tag reported an error (status 0xFC)");
            }
            return;
        case VELMORA_ERROR_NO_TAG:
            std::snprintf(what, size, "no tag answered (status 0xFB)");
            return;
        case VELMORA_ERROR_LINK_CLOSED:
            std::snprintf(what, size, "the %s link was closed or lost", LinkKindName(failure.link));
            return;
        default:
            break;
    }
    std::snprintf(what, size, "%s", velmora_strerror(kind));
}

}  // namespace

int KindOf(const Failure& failure) noexcept {
    const int result = failure.result;
    if (result == link::kOk) return VELMORA_SUCCESS;
    if (failure.linkClosed) return VELMORA_ERROR_LINK_CLOSED;
    switch (result) {
        case link::kCommError:
            if (!failure.sent) return VELMORA_ERROR_LINK_CLOSED;
            return failure.bytesReceived == 0 ? VELMORA_ERROR_NO_ANSWER : VELMORA_ERROR_INCOMPLETE;
        case link::kCrcError:
            return VELMORA_ERROR_CRC;
        case link::kCmdMismatch:
            return VELMORA_ERROR_COMMAND_MISMATCH;
        case link::kInvalidHandle:
            return VELMORA_ERROR_LINK_CLOSED;
        case link::kTagErrorStatus:
            return VELMORA_ERROR_TAG;
        case 0xFB:
            return VELMORA_ERROR_NO_TAG;
        case link::kParameterError:
            // 0xFF before anything was sent is the library's refusal; after, the reader's.
            return failure.sent ? VELMORA_ERROR_READER_STATUS : VELMORA_ERROR_PARAMETER;
        default:
            return VELMORA_ERROR_READER_STATUS;
    }
}

void Describe(const Failure& failure, velmora_error_detail* detail) noexcept {
    if (detail == nullptr) return;
    const int kind = KindOf(failure);
    detail->kind = kind;
    detail->result = failure.result;
    detail->reader_status = kind == VELMORA_ERROR_READER_STATUS || kind == VELMORA_ERROR_TAG ||
                                    kind == VELMORA_ERROR_NO_TAG
                                ? failure.result
                                : -1;
    detail->tag_error = kind == VELMORA_ERROR_TAG && failure.tagError != 0xFFFFFFFFu
                            ? static_cast<int>(failure.tagError)
                            : -1;
    detail->bytes_received = failure.bytesReceived;
    detail->os_error = failure.os.code;
    char what[160];
    WriteWhatHappened(failure, kind, detail->tag_error, what, sizeof what);
    const char* advice = kind == VELMORA_ERROR_TAG && failure.tagError != 0xFFFFFFFFu
                             ? TagAdvice(failure.tagError)
                             : Advice(kind, failure.link);
    if (failure.command != 0 && kind != VELMORA_SUCCESS) {
        std::snprintf(detail->message, sizeof detail->message, "command 0x%02X: %s%s%s",
                      static_cast<unsigned>(failure.command), what, advice[0] ? kSeparator : "",
                      advice);
    } else {
        std::snprintf(detail->message, sizeof detail->message, "%s%s%s", what,
                      advice[0] ? kSeparator : "", advice);
    }
}

int OpenKindOf(const os::OsError& error) noexcept {
    switch (error.failure) {
        case os::Failure::NotFound:
            return VELMORA_ERROR_NOT_FOUND;
        case os::Failure::Busy:
            return VELMORA_ERROR_BUSY;
        case os::Failure::Permission:
            return VELMORA_ERROR_PERMISSION;
        case os::Failure::TimedOut:
            return VELMORA_ERROR_NO_ANSWER;
        case os::Failure::Refused:
        case os::Failure::Other:
            return VELMORA_ERROR_LINK_CLOSED;
    }
    return VELMORA_ERROR_LINK_CLOSED;
}

namespace {
bool Refused(int kind) {
    return kind == VELMORA_ERROR_PARAMETER || kind == VELMORA_ERROR_URI;
}
}  // namespace

void DescribeOpenFailure(int kind, const char* message, velmora_error_detail* detail) noexcept {
    DescribeKind(kind, message, detail);
    if (detail != nullptr && !Refused(kind)) detail->result = link::kCommError;
}

void DescribeKind(int kind, const char* message, velmora_error_detail* detail) noexcept {
    if (detail == nullptr) return;
    std::memset(detail, 0, sizeof *detail);
    detail->kind = kind;
    detail->result = Refused(kind) ? link::kParameterError : 0;
    detail->reader_status = -1;
    detail->tag_error = -1;
    std::snprintf(detail->message, sizeof detail->message, "%s", message);
}

}  // namespace velmora::reader

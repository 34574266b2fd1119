/*
 * Sorts a failed exchange or open into an error kind and fills the caller's velmora_error_detail
 * from it. Describe asks KindOf for the kind first, and the status, tag error, advice and message
 * all depend on that answer. A link that could not be opened takes another path: OpenKindOf maps
 * what the OS said to a kind, and DescribeOpenFailure fills the detail through DescribeKind with
 * the caller's text. No state is kept between calls, and a null detail is ignored.
 */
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
        // The fallback is an empty string rather than null, because Describe looks at the first
        // character to decide whether a separator is printed.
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
        // The same text as Advice gives for a tag error, so an unlisted code reads like a missing
        // one.
        default:
            return "check the password, the lock state and the address range";
    }
}

// Describe prints this through %s; the assertion stops the build if it ever differs from the
// separator failure_line uses.
constexpr const char* kSeparator = "; ";
static_assert(std::string_view(kSeparator) == failure_line::kAdviceSeparator);

}  // namespace

int KindOf(const Failure& failure) noexcept {
    const int result = failure.result;
    if (result == link::kOk) return VELMORA_SUCCESS;
    // A closed link outranks the failing codes below: a communication error with no bytes is then
    // a lost link, not a silent reader. Success was tested before, so it is never turned into a
    // failure here.
    if (failure.linkClosed) return VELMORA_ERROR_LINK_CLOSED;
    switch (result) {
        case link::kCommError:
            // If no request went out, the link itself failed. After sending, the byte count
            // decides: 0 bytes is no answer, 5 bytes is an incomplete one.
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
        // Codes not listed count as the reader's own Status and reach the caller in reader_status.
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
    // Code 0 is kept as a real tag error; only 0xFFFFFFFF, the value for no code, becomes -1.
    detail->tag_error = kind == VELMORA_ERROR_TAG && failure.tagError != 0xFFFFFFFFu
                            ? static_cast<int>(failure.tagError)
                            : -1;
    detail->bytes_received = failure.bytesReceived;
    detail->os_error = failure.os.code;
    failure_line::Facts facts;
    facts.kind = kind;
    facts.status = static_cast<unsigned>(failure.result & 0xFF);
    facts.bytes = failure.bytesReceived;
    facts.start = failure.receivedStart;
    // This is the sample's capacity, 32, even when fewer bytes came; facts.bytes holds the real
    // number.
    facts.startCount = sizeof failure.receivedStart;
    facts.noByteMs = failure.wait.noDataMs != 0 ? failure.wait.noDataMs : failure.wait.overallMs;
    facts.elapsedMs = failure.wait.elapsedMs;
    facts.tagError = detail->tag_error;
    facts.linkName = LinkKindName(failure.link);
    char what[160];
    failure_line::WriteWhatHappened(facts, what, sizeof what);
    const char* advice = kind == VELMORA_ERROR_TAG && failure.tagError != 0xFFFFFFFFu
                             ? TagAdvice(failure.tagError)
                             : Advice(kind, failure.link);
    // Command 0 means not known, so the prefix is left out. With command 0x18 and some advice the
    // text is "command 0x18: what; advice". Text too long for the message is cut by snprintf,
    // which still terminates it.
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
    // Reached only by a value without a case above. Leaving out a default lets compilers warn
    // about an unhandled enumerator.
    return VELMORA_ERROR_LINK_CLOSED;
}

namespace {
bool Refused(int kind) {
    return kind == VELMORA_ERROR_PARAMETER || kind == VELMORA_ERROR_URI;
}
}  // namespace

void DescribeOpenFailure(int kind, const char* message, velmora_error_detail* detail) noexcept {
    DescribeKind(kind, message, detail);
    // Must follow DescribeKind, which clears the detail and writes its own result. A malformed URI
    // keeps 0xFF, while a busy port gets 0x30.
    if (detail != nullptr && !Refused(kind)) detail->result = link::kCommError;
}

void DescribeKind(int kind, const char* message, velmora_error_detail* detail) noexcept {
    if (detail == nullptr) return;
    // Wipes what an earlier failure left, so the -1 fields have to be set afterwards. The message
    // must not point into this detail, or it would be erased before it is copied.
    std::memset(detail, 0, sizeof *detail);
    detail->kind = kind;
    detail->result = Refused(kind) ? link::kParameterError : 0;
    detail->reader_status = -1;
    detail->tag_error = -1;
    std::snprintf(detail->message, sizeof detail->message, "%s", message);
}

}  // namespace velmora::reader

#include "support/outcome.h"

#include <velmora.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "codecs/failure/failure_line.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/trace.h"

namespace velmora::tool {
namespace {

// The reader's Status for no tag.
constexpr int kNoTag = 0xFB;

std::atomic<LinkKind> g_link_kind{LinkKind::Serial};

// A failure the C interface has no result for (a buffer too small, no memory, ...): the
// message is the reader API's own.
constexpr int kReaderApiOnly = 0x10000;

// What to try, in the tool's own terms (its flags), by the reader API's error kind: empty for
// none, nullopt where the library's whole message (its own advice with it) says it best.
std::optional<std::string> Hint(const velmora_error_detail& detail, bool tcp) {
    switch (detail.kind) {
        case VELMORA_ERROR_NO_ANSWER:
            return tcp ? "check that the reader is up, the port and --address"
                       : "check the port, baud rate and address";
        case VELMORA_ERROR_INCOMPLETE:
            return tcp ? "is this a reader? check the port, or try again: the connection may have "
                         "dropped"
                       : "check the port, the baud rate and the cable, or try a lower --baud";
        case VELMORA_ERROR_CRC:
            return "noise on the line or the wrong baud rate; check the cable and --baud";
        case VELMORA_ERROR_COMMAND_MISMATCH:
            return "a late answer or a second program on the line; try again";
        case VELMORA_ERROR_LINK_CLOSED:
            if (detail.result == 0) return std::nullopt;  // closed before the call: its words
            return tcp ? "check the connection and that the reader is up"
                       : "check the cable and that the reader is powered";
        case VELMORA_ERROR_READER_STATUS:
            switch (detail.reader_status) {
                case 0xFD:
                    return "the reader may not support this form of the command";
                case 0xFF:
                    return "check the values given";
                default:
                    return "";
            }
        case VELMORA_ERROR_TAG:
            return "";
        case VELMORA_ERROR_NO_TAG:
            if (detail.reader_status < 0) return std::nullopt;  // none matched: its words
            return "bring the tag into the field, check --epc/--mask/--uid and the antenna";
        default:
            return std::nullopt;
    }
}

// Whether the line shows the C interface's result after what happened: the link's failures
// have no Status of their own in the words.
bool ShowsResult(int kind) {
    return kind == VELMORA_ERROR_NO_ANSWER || kind == VELMORA_ERROR_INCOMPLETE ||
           kind == VELMORA_ERROR_CRC || kind == VELMORA_ERROR_COMMAND_MISMATCH ||
           kind == VELMORA_ERROR_LINK_CLOSED;
}

// A line for a failure the C interface or a reader's Status showed: what happened in the
// reader API's words for `facts`, the result where the words have none, the advice.
std::string Line(const velmora_error_detail& seen, const failure_line::Facts& facts, bool tcp) {
    char what[160];
    failure_line::WriteWhatHappened(facts, what, sizeof what);
    std::string line = what;
    if (ShowsResult(seen.kind)) line += " (" + HexByte(static_cast<unsigned>(seen.result)) + ")";
    const std::string hint = Hint(seen, tcp).value_or("");
    return hint.empty() ? line : line + ": " + hint;
}

}  // namespace

void SetLinkKind(LinkKind kind) {
    g_link_kind = kind;
}

LinkKind CurrentLinkKind() {
    return g_link_kind;
}

Call::Call(double no_byte_seconds)
    : frames_before_(FramesSent()),
      no_byte_seconds_(no_byte_seconds),
      start_(std::chrono::steady_clock::now()) {}

int Call::Took(velmora_reader* reader, int status) {
    if (status == VELMORA_SUCCESS) {
        detail_.reset();
        return 0;
    }
    velmora_error_detail detail{};
    velmora_last_error(reader, &detail);
    return Took(detail, status);
}

int Call::Took(const velmora_error_detail& found, int status) {
    if (status == VELMORA_SUCCESS) {
        detail_.reset();
        return 0;
    }
    velmora_error_detail detail = found;
    if (detail.kind != status) {  // no detail of this failure: the kind's own words
        detail = velmora_error_detail{};
        detail.kind = status;
        detail.reader_status = -1;
        detail.tag_error = -1;
        std::snprintf(detail.message, sizeof detail.message, "%s", velmora_strerror(status));
    }
    detail_ = detail;
    if (detail.tag_error >= 0) tag_error_ = static_cast<unsigned>(detail.tag_error);
    if (detail.result != 0) return detail.result;
    switch (status) {  // refused or ended by the reader API itself, before any exchange
        case VELMORA_ERROR_PARAMETER:
            return VELMORA_ERR_PARAMETER;
        case VELMORA_ERROR_LINK_CLOSED:
            return VELMORA_ERR_INVALID_HANDLE;
        case VELMORA_ERROR_NO_TAG:
            return kNoTag;
        default:
            return kReaderApiOnly;
    }
}

bool Call::Sent() const {
    return FramesSent() != frames_before_;
}

bool Call::Tcp() const {
    return link_.value_or(g_link_kind.load()) == LinkKind::Tcp;
}

std::string Call::Message(int result, std::optional<unsigned> tag_error) const {
    return detail_ ? DetailMessage() : CMessage(result, tag_error);
}

std::string Call::DetailMessage() const {
    const velmora_error_detail& detail = *detail_;
    const std::optional<std::string> hint = Hint(detail, Tcp());
    if (!hint) {
        if (detail.kind == VELMORA_ERROR_PARAMETER) {
            return "the library refused a parameter, nothing was sent: " +
                   std::string(detail.message);
        }
        return detail.message;
    }
    std::string line(failure_line::WhatHappened(detail.message));
    if (ShowsResult(detail.kind) && detail.result > 0) {
        line += " (" + HexByte(static_cast<unsigned>(detail.result)) + ")";
    }
    return hint->empty() ? line : line + ": " + *hint;
}

// A call on the C interface: what happened in the same words as the reader API's detail, from
// its result and what the Call saw, and the same advice; the C interface's own failures
// (nothing sent, no link, ...) in words of their own.
std::string Call::CMessage(int result, std::optional<unsigned> tag_error) const {
    const std::string code = " (" + HexByte(static_cast<unsigned>(result)) + ")";
    const bool sent = Sent();
    const int received = GetLastReceiveCount();
    std::vector<unsigned char> bytes;
    velmora_error_detail seen{};  // the detail the reader API would give for the same failure
    seen.result = result;
    seen.reader_status = result >= 0 && result <= 0xFF ? result : -1;
    seen.tag_error = tag_error ? static_cast<int>(*tag_error) : -1;
    switch (result) {
        case VELMORA_ERR_COMM:
            if (!sent) {
                return "could not reach the reader" + code +
                       ": the link is not open or the send failed; check the connection";
            }
            seen.kind = received > 0 ? VELMORA_ERROR_INCOMPLETE : VELMORA_ERROR_NO_ANSWER;
            if (received > 0) bytes = ReceivedSinceSend();
            break;
        case VELMORA_ERR_CRC:
            seen.kind = VELMORA_ERROR_CRC;
            break;
        case VELMORA_ERR_CMD_MISMATCH:
            seen.kind = VELMORA_ERROR_COMMAND_MISMATCH;
            break;
        case VELMORA_ERR_ALREADY_OPEN:
            return "the port is already open" + code + ": close the other link first";
        case VELMORA_ERR_INVALID_HANDLE:
            return "no open link on this port" + code +
                   ": the link was closed, or this command needs a serial link";
        case VELMORA_NO_ACTIVE_DATA:
            return "no data waiting from the reader" + code;
        case VELMORA_ERR_PARAMETER:
            if (!sent) {
                return "the library refused a parameter, nothing was sent" + code +
                       ": check the values given";
            }
            seen.kind = VELMORA_ERROR_READER_STATUS;
            break;
        case VELMORA_STATUS_TAG_ERROR:
            seen.kind = VELMORA_ERROR_TAG;
            break;
        case kNoTag:
            seen.kind = VELMORA_ERROR_NO_TAG;
            break;
        default:
            if (result < 0) {
                return "the USB driver failed the send (" + std::to_string(result) + ")";
            }
            seen.kind = VELMORA_ERROR_READER_STATUS;
            break;
    }
    failure_line::Facts facts;
    facts.kind = seen.kind;
    facts.status = static_cast<unsigned>(result & 0xFF);
    facts.bytes = static_cast<std::uint32_t>(received > 0 ? received : 0);
    facts.start = bytes.data();
    facts.startCount = bytes.size();
    facts.noByteMs = static_cast<std::uint32_t>(std::lround(no_byte_seconds_ * 1000.0));
    facts.elapsedMs = static_cast<std::uint32_t>(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count());
    facts.tagError = seen.tag_error;
    return Line(seen, facts, Tcp());
}

std::string ReaderStatusMessage(unsigned status) {
    velmora_error_detail seen{};
    seen.kind = status == VELMORA_STATUS_TAG_ERROR ? VELMORA_ERROR_TAG
                : status == kNoTag                 ? VELMORA_ERROR_NO_TAG
                                                   : VELMORA_ERROR_READER_STATUS;
    seen.result = static_cast<int>(status);
    seen.reader_status = static_cast<int>(status);
    seen.tag_error = -1;
    failure_line::Facts facts;
    facts.kind = seen.kind;
    facts.status = status;
    return Line(seen, facts, CurrentLinkKind() == LinkKind::Tcp);
}

std::string Call::Kind(int result) const {
    if (detail_) return DetailKind();
    switch (result) {
        case VELMORA_ERR_COMM:
            if (!Sent()) return "not sent";
            return GetLastReceiveCount() > 0 ? "incomplete answer" : "no answer";
        case VELMORA_ERR_CRC:
            return "bad CRC";
        case VELMORA_ERR_CMD_MISMATCH:
            return "wrong command echo";
        case VELMORA_ERR_INVALID_HANDLE:
            return "link closed";
        default:
            return "status " + HexByte(static_cast<unsigned>(result));
    }
}

std::string Call::DetailKind() const {
    const velmora_error_detail& detail = *detail_;
    switch (detail.kind) {
        case VELMORA_ERROR_NO_ANSWER:
            return "no answer";
        case VELMORA_ERROR_INCOMPLETE:
            return "incomplete answer";
        case VELMORA_ERROR_CRC:
            return "bad CRC";
        case VELMORA_ERROR_COMMAND_MISMATCH:
            return "wrong command echo";
        case VELMORA_ERROR_LINK_CLOSED:
            return "link closed";
        case VELMORA_ERROR_READER_STATUS:
        case VELMORA_ERROR_TAG:
        case VELMORA_ERROR_NO_TAG:
            if (detail.reader_status >= 0) {
                return "status " + HexByte(static_cast<unsigned>(detail.reader_status));
            }
            return velmora_strerror(detail.kind);
        case VELMORA_ERROR_PARAMETER:
            return "status 0xFF";
        default:
            return detail.message;
    }
}

bool Call::LinkLost(int result) const {
    if (detail_) {  // closed or lost, no byte came, or it could not be reached (re)opening
        return detail_->kind == VELMORA_ERROR_LINK_CLOSED ||
               (detail_->result == VELMORA_ERR_COMM && detail_->bytes_received == 0);
    }
    if (result == VELMORA_ERR_INVALID_HANDLE) return true;
    return result == VELMORA_ERR_COMM && (!Sent() || GetLastReceiveCount() <= 0);
}

void Call::Check(int result, std::optional<unsigned> tag_error) const {
    // Result 0 passes silently; otherwise the Failure carries the raw result and tag code along
    // with the text.
    if (result != 0) throw Failure(Message(result, tag_error), result, tag_error);
}

void ThrowTagRefusal(unsigned code, const std::string& text) {
    // Uses the same wording, result and code as a tag refusal raised through Check, so a handler
    // can treat both alike.
    throw Failure("the tag refused: " + text + " (tag error " + HexByte(code) + ", status 0xFC)",
                  VELMORA_STATUS_TAG_ERROR, code);
}

}  // namespace velmora::tool

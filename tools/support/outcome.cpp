#include "support/outcome.h"

#include <velmora.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "codecs/failure/failure_line.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/trace.h"

namespace velmora::tool {
namespace {

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Status bytes of the reader.
constexpr int kNoTag = 0xFB;
constexpr int kLengthError = 0xFD;
constexpr int kUnknownCommand = 0xFE;

std::atomic<LinkKind> g_link_kind{LinkKind::Serial};

// A failure the C interface has no result for (a buffer too small, no memory, ...): the
// message is the reader API's own.
constexpr int kReaderApiOnly = 0x10000;

// Whether the bytes that came look like text rather than reader frames: a reader's frame
// has its address and command code in bytes 1 and 2, seldom both printable.
bool LooksLikeText(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 4) return false;
    std::size_t printable = 0;
    for (const unsigned char byte : bytes) {
        if ((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == '\t')
            ++printable;
    }
    return printable * 10 >= bytes.size() * 9;
}

std::string Quoted(const std::vector<unsigned char>& bytes) {
    std::string text;
    for (const unsigned char byte : bytes) {
        if (text.size() >= 24) return "\"" + text + "...\"";
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
    }
    return "\"" + text + "\"";
}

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
    if (status == VELMORA_SUCCESS) return 0;
    velmora_error_detail detail{};
    velmora_last_error(reader, &detail);
    return Took(detail, status);
}

int Call::Took(const velmora_error_detail& found, int status) {
    if (status == VELMORA_SUCCESS) return 0;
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

std::string TagErrorText(unsigned code) {
    switch (code) {
        case 0x00:
            return "other error";
        case 0x01:
            return "the tag does not support this";
        case 0x02:
            return "insufficient privileges: wrong or missing access password";
        case 0x03:
            return "memory overrun: the address or length runs past the end of the bank";
        case 0x04:
            return "memory locked";
        case 0x0B:
            return "insufficient power at the tag";
        case 0x0F:
            return "non-specific error";
        default:
            return "tag error";
    }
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

// A call on the C interface: the words come from its result and what the Call saw.
std::string Call::CMessage(int result, std::optional<unsigned> tag_error) const {
    const std::string code = " (" + HexByte(static_cast<unsigned>(result)) + ")";
    switch (result) {
        case VELMORA_ERR_COMM: {
            if (!Sent()) {
                return "could not reach the reader" + code +
                       ": the link is not open or the send failed; check the connection";
            }
            const bool tcp = Tcp();
            const int received = GetLastReceiveCount();
            if (received <= 0) {
                return "no byte from the reader within " + Seconds(no_byte_seconds_) + code +
                       (tcp ? ": check that the reader is up, the port and --address"
                            : ": check the port, baud rate and address");
            }
            const std::vector<unsigned char> bytes = ReceivedSinceSend();
            if (LooksLikeText(bytes)) {
                return std::to_string(received) + " bytes came that are not reader frames" + code +
                       ", text such as " + Quoted(bytes) + ": is this a reader? check the port" +
                       (tcp ? "" : " and --baud");
            }
            char elapsed[32];
            std::snprintf(
                elapsed, sizeof elapsed, "%.1f s",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
            return "incomplete answer after " + std::string(elapsed) + ": " +
                   std::to_string(received) + " byte" + (received == 1 ? "" : "s") + " came" +
                   code +
                   (tcp ? ": the connection may have dropped; try again"
                        : ": check the baud rate and the cable, or try a lower --baud");
        }
        case VELMORA_ERR_CRC:
            return "the reader's answer failed its CRC check" + code +
                   ": noise on the line or the wrong baud rate; check the cable and --baud";
        case VELMORA_ERR_ALREADY_OPEN:
            return "the port is already open" + code + ": close the other link first";
        case VELMORA_ERR_INVALID_HANDLE:
            return "no open link on this port" + code +
                   ": the link was closed, or this command needs a serial link";
        case VELMORA_ERR_CMD_MISMATCH:
            return "the answer was for another command" + code +
                   ": a late answer or a second program on the line; try again";
        case VELMORA_NO_ACTIVE_DATA:
            return "no data waiting from the reader" + code;
        case VELMORA_ERR_PARAMETER:
            if (!Sent()) {
                return "the library refused a parameter, nothing was sent" + code +
                       ": check the values given";
            }
            return "the reader refused a parameter value (status 0xFF): check the values given";
        case VELMORA_STATUS_TAG_ERROR:
            if (tag_error) {
                return "the tag refused: " + TagErrorText(*tag_error) + " (tag error " +
                       HexByte(*tag_error) + ", status 0xFC)";
            }
            return "the tag reported an error (status 0xFC)";
        case kNoTag:
            return "no tag answered (status 0xFB): bring the tag into the field, check "
                   "--epc/--mask/--uid and the antenna";
        case kLengthError:
            return "the reader did not accept the command's length (status 0xFD): the reader "
                   "may not support this form of the command";
        case kUnknownCommand:
            return "the reader does not know this command (status 0xFE)";
        default:
            if (result < 0) {
                return "the USB driver failed the send (" + std::to_string(result) + ")";
            }
            return "the reader answered with status " + HexByte(static_cast<unsigned>(result));
    }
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
    if (detail_) {
        return detail_->kind == VELMORA_ERROR_LINK_CLOSED ||
               detail_->kind == VELMORA_ERROR_NO_ANSWER;
    }
    if (result == VELMORA_ERR_INVALID_HANDLE) return true;
    return result == VELMORA_ERR_COMM && (!Sent() || GetLastReceiveCount() <= 0);
}

void Call::Check(int result, std::optional<unsigned> tag_error) const {
    if (result != 0) throw Failure(Message(result, tag_error), result, tag_error);
}

void ThrowTagRefusal(unsigned code, const std::string& text) {
    throw Failure("the tag refused: " + text + " (tag error " + HexByte(code) + ", status 0xFC)",
                  VELMORA_STATUS_TAG_ERROR, code);
}

}  // namespace velmora::tool

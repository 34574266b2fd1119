// Turns a failure into one line that says what happened and what to try, e.g.
//   no byte from the reader within 1 s (0x30): check the port, baud rate and address
// A reader-API call's line says what happened in the words of the reader's error detail (the
// library's, which every caller of the reader API reads) and adds what to try in the tool's
// own terms, chosen by the detail's error kind. A call on the C interface has no detail: its
// Call notes whether it sent a frame, how many bytes its receive gathered and how long it
// took, which tell a time-out with not one byte, an incomplete answer, bytes that are no
// reader frames and a refusal before sending apart.
#pragma once

#include <velmora/reader.h>
#include <chrono>
#include <optional>
#include <string>

#include "codecs/link/link_kind.h"

namespace velmora::tool {

// The kind of link the session opened: the advice differs (no --baud on TCP).
void SetLinkKind(LinkKind kind);
LinkKind CurrentLinkKind();

class Call {
  public:
    // `no_byte_seconds`: how long the receive waits for the first byte before it gives up
    // (1 s for most commands), for the message of a call on the C interface.
    explicit Call(double no_byte_seconds = 1.0);

    // A reader-API call's status as the C interface's result (the tool's exit detail and
    // Failure code): 0 on success. After a failure the reader's error detail is kept: Message,
    // Kind and LinkLost read it.
    int Took(velmora_reader* reader, int status);
    // The same with the error detail at hand (a failed open, where there is no reader yet).
    int Took(const velmora_error_detail& detail, int status);
    // Took, then Check: throws a Failure for a failed status.
    void Require(velmora_reader* reader, int status) { Check(Took(reader, status), tag_error_); }
    // The tag's error code of the last failure Took saw.
    std::optional<unsigned> TagError() const { return tag_error_; }

    // The kind of link the call went over (default: the one the last session opened).
    void SetLinkKind(LinkKind kind) { link_ = kind; }
    // Whether the call sent a frame (a call on the C interface).
    bool Sent() const;
    // The message for `result` (not 0): after Took, from the reader's error detail. `tag_error`:
    // the tag's error code on status 0xFC.
    std::string Message(int result, std::optional<unsigned> tag_error = std::nullopt) const;
    // A short name of the kind of failure, for the totals of repeated commands:
    // "no answer", "incomplete answer", "bad CRC", "status 0xFB", ...
    std::string Kind(int result) const;
    // Whether `result` says the link may be gone (the reader or the connection went away),
    // so that reopening it is worth a try.
    bool LinkLost(int result) const;
    // Throws a Failure with Message(result) when result is not 0. The tag's error code is
    // taken through a pointer, read only after the call that fills it has run.
    void Check(int result) const { Check(result, std::optional<unsigned>{}); }
    void Check(int result, const unsigned int* tag_error) const {
        Check(result, std::optional<unsigned>(*tag_error));
    }
    void Check(int result, const int* tag_error) const {
        Check(result, std::optional<unsigned>(static_cast<unsigned>(*tag_error)));
    }
    void Check(int result, std::optional<unsigned> tag_error) const;

  private:
    bool Tcp() const;
    std::string DetailMessage() const;
    std::string DetailKind() const;
    std::string CMessage(int result, std::optional<unsigned> tag_error) const;

    long frames_before_;
    std::optional<unsigned> tag_error_;
    std::optional<LinkKind> link_;
    std::optional<velmora_error_detail> detail_;  // the reader's error detail (Took)
    double no_byte_seconds_;
    std::chrono::steady_clock::time_point start_;
};

// The message for a Status (not 0) a reader answered a raw command with, in the words a
// reader-API call that met the same refusal would have.
std::string ReaderStatusMessage(unsigned status);
// A Failure for the tag's refusal with `text` in place of the usual words for its code.
[[noreturn]] void ThrowTagRefusal(unsigned code, const std::string& text);

}  // namespace velmora::tool

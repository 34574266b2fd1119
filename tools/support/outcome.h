// Turns a library result into one line that says what happened and what to try, e.g.
//   no byte from the reader within 1 s (0x30): check the port, baud rate and address
// A Call is made just before a library call; it notes whether that call sent a frame, how
// many bytes its receive gathered and how long it took, which tell a time-out with not one
// byte, an incomplete answer, bytes that are no reader frames and a refusal before sending
// apart.
#pragma once

#include <velmora/reader.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "codecs/link/link_kind.h"

namespace velmora::tool {

// The kind of link the session opened: the advice differs (no --baud on TCP).
void SetLinkKind(LinkKind kind);
LinkKind CurrentLinkKind();

class Call {
  public:
    // `no_byte_seconds`: how long the receive waits for the first byte before it gives up
    // (1 s for most commands), for the message.
    explicit Call(double no_byte_seconds = 1.0);

    // A reader-API call's status as the C interface's result the messages are made from: 0
    // on success; after a failure the reader's error detail gives the result, the bytes that
    // came and the tag's error code (kept for Message, Kind and LinkLost).
    int Took(velmora_reader* reader, int status);
    // The same with the error detail at hand (a failed open, where there is no reader yet).
    int Took(const velmora_error_detail& detail, int status);
    // Took, then Check: throws a Failure for a failed status.
    void Require(velmora_reader* reader, int status) { Check(Took(reader, status), tag_error_); }
    // The tag's error code of the last failure Took saw.
    std::optional<unsigned> TagError() const { return tag_error_; }

    // The kind of link the call went over (default: the one the last session opened).
    void SetLinkKind(LinkKind kind) { link_ = kind; }
    // The bytes that came, when the process-wide trace cannot tell them (a failed open, or
    // several readers at once).
    void SetReceivedBytes(std::vector<unsigned char> bytes) { received_bytes_ = std::move(bytes); }

    // Whether the call sent a frame.
    bool Sent() const;
    // The message for `result` (not 0). `tag_error`: the tag's error code on status 0xFC.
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
    int Received() const;

    long frames_before_;
    std::optional<int> received_;  // from the reader's error detail (Took)
    std::optional<unsigned> tag_error_;
    std::optional<std::vector<unsigned char>> received_bytes_;
    std::optional<LinkKind> link_;
    int kind_ = 0;             // the reader API's error kind (Took)
    bool exchanged_ = false;   // the detail says a request went out (Took)
    std::string detail_text_;  // the reader API's message, for results the tool has no words for
    double no_byte_seconds_;
    std::chrono::steady_clock::time_point start_;
};

// The tag's error code under status 0xFC, in words.
std::string TagErrorText(unsigned code);
// A Failure for the tag's refusal with `text` in place of the usual words for its code.
[[noreturn]] void ThrowTagRefusal(unsigned code, const std::string& text);

}  // namespace velmora::tool

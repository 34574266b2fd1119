// Turns a library result into one line that says what happened and what to try, e.g.
//   no answer from the reader within 2 s (0x30): check the port, baud rate and address
// A Call is made just before a library call; it notes whether that call sent a frame and how
// many bytes its receive gathered, which tell a time-out with not one byte, an incomplete
// answer and a refusal before sending apart.
#pragma once

#include <optional>
#include <string>

namespace velmora::tool {

class Call {
  public:
    // `wait_seconds`: the time limit of the answer, for the message; 0 when it depends on the
    // reader's scan time (inventories).
    explicit Call(double wait_seconds = 2.0);

    // Whether the call sent a frame.
    bool Sent() const;
    // The message for `result` (not 0). `tag_error`: the tag's error code on status 0xFC.
    std::string Message(int result, std::optional<unsigned> tag_error = std::nullopt) const;
    // A short name of the kind of failure, for the totals of repeated commands:
    // "no answer", "incomplete answer", "bad CRC", "status 0xFB", ...
    std::string Kind(int result) const;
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
    long frames_before_;
    double wait_seconds_;
};

// The tag's error code under status 0xFC, in words.
std::string TagErrorText(unsigned code);

}  // namespace velmora::tool

// Fault injection: rules that spoil the reader's answers, for one command code or for any,
// for the next N exchanges or for ever.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bytes.h"
#include "sim/clock.h"
#include "sim/reply.h"

namespace velmora::sim {

struct FaultRule {
    std::optional<std::uint8_t> command;  // nothing: every command
    int remaining = -1;                   // exchanges left; -1 for ever
    Milliseconds delay{0};                // extra wait before the answer
    std::size_t split_size = 0;           // > 0: send the answer in chunks of this many bytes
    Milliseconds split_pause{0};          // pause between those chunks
    bool bad_crc = false;                 // flip the CRC of every frame of the answer
    std::optional<std::uint8_t> recmd;    // put this reCmd into every frame
    std::optional<std::uint8_t> status;   // put this Status into every frame
    bool silence = false;                 // send nothing
    Bytes before;                         // garbage before the answer
    Bytes after;                          // garbage after the answer
    bool close_connection = false;        // TCP: close the connection after the answer
    bool usb_send_stall = false;          // USB: the host's send does not finish in time (-1)
};

// Parses a rule from text, comma-separated items (numbers decimal or 0x hex):
//   cmd=0x21  times=3  delay=1500  split=4:20 (chunk size:pause ms)  crc  recmd=0x22
//   status=0xFB  silent  before=AA55  after=00FF  close  usbstall
// Nothing, with a message in `error`, when an item is not understood.
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error = nullptr);

class FaultPlan {
  public:
    void Add(const FaultRule& rule);
    void Clear();
    // The first rule that applies to `command` (and uses up one of its exchanges).
    std::optional<FaultRule> Take(std::uint8_t command);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<FaultRule> rules_;
};

// Turns the frames of an answer into the chunks sent, as the rule (if any) spoils them.
// `frame_times` (empty, or one per frame): when each frame leaves, from the start of the
// answer (a frame train); a split rule sends the train as one stream after the last time.
Reply ShapeReply(const std::vector<Bytes>& frames, Microseconds delay,
                 const std::optional<FaultRule>& fault,
                 const std::vector<Microseconds>& frame_times = {});

}  // namespace velmora::sim

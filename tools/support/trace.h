// The frame trace: the library reports every frame sent and every chunk received to one
// callback. The tool always listens, to know whether a call sent anything (its error messages
// depend on it); with --trace it also prints each one on stderr with a time stamp:
//   15:04:05.123 > 04 FF 21 19 95
//   15:04:05.131 < 11 00 21 00 03 01 0F 03 31 80 1E 0A 01 01 05 00 8C 2D
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora::tool {

void InstallTrace(bool print);
// What one reader's trace saw: the bytes received since its last frame sent (the first 64).
class ReaderTrace {
  public:
    void Note(int direction, const std::uint8_t* bytes, std::size_t count);
    std::vector<unsigned char> ReceivedSinceSend() const;
    // Whether a frame went out on the reader's link (an open that failed before: no link).
    bool Sent() const;

  private:
    mutable std::mutex mutex_;
    std::vector<unsigned char> received_;
    bool sent_ = false;
};
// The trace callback of a reader opened by the reader API (velmora_set_trace, `user` its
// ReaderTrace): counts and prints its frames as the library's own trace does.
void OnReaderFrame(void* user, int direction, const std::uint8_t* bytes, std::size_t count,
                   int masked);
bool TracePrinting();
// Frames sent on any link since the program started.
long FramesSent();
// The bytes received since the last frame was sent (the first 64), to tell what came.
std::vector<unsigned char> ReceivedSinceSend();

}  // namespace velmora::tool

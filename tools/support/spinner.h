// Shows that a long wait is under way: on a terminal, a spinner with the elapsed time on
// stderr while the library call runs; nothing elsewhere (or while frames are traced).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace velmora::tool {

class Spinner {
  public:
    explicit Spinner(std::string label);
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

  private:
    std::string label_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace velmora::tool

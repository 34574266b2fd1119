// The totals of a repeated command, printed when it ends (also on Ctrl-C), as ping does:
//   --- inventory: 12 rounds in 3.2 s ---
//   240 tag reads, 20 distinct tags, 75.0 reads/s
//   errors: 1 (no answer 1)
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace velmora::tool {

class Totals {
  public:
    Totals() : start_(std::chrono::steady_clock::now()) {}

    void Round() { ++rounds_; }
    void Error(const std::string& kind) {
        ++errors_[kind];
        ++error_count_;
    }
    long rounds() const { return rounds_; }
    long errors() const { return error_count_; }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    // "0" or "3 (no answer 2, bad CRC 1)"
    std::string ErrorsText() const;
    // The heading line: "--- inventory: 12 rounds in 3.2 s ---"
    std::string Heading(const std::string& what) const;

  private:
    std::chrono::steady_clock::time_point start_;
    long rounds_ = 0;
    long error_count_ = 0;
    std::map<std::string, long> errors_;
};

}  // namespace velmora::tool

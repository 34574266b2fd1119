// A program the test starts (the test producer), with its standard output read line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::gateway::mqtt::test {

class Child {
  public:
    explicit Child(const std::vector<std::string>& argv);
    ~Child();  // SIGKILL if still running
    // Reads lines until one starts with prefix; false at the end of output or the time limit.
    bool WaitForLine(const std::string& prefix,
                     std::chrono::milliseconds within = std::chrono::seconds(10));
    void Signal(int signal);
    int Wait();                   // exit status, or 128 + signal
    const std::string& Errors();  // what it wrote on stderr (after Wait)

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::string errors_path_;
    std::string errors_;
};

}  // namespace velmora::gateway::mqtt::test

// Runs the velmora tool as a child process: to completion (status, stdout, stderr), or in the
// background (`velmora sim`, `inventory --watch`) to be read line by line and stopped with
// SIGINT.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::cli_testing {

struct Finished {
    int status = -1;  // exit status; 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs `velmora args...` and waits (at most `timeout_ms`, then kills it).
Finished RunTool(const std::vector<std::string>& args, int timeout_ms = 30000);

class Background {
  public:
    explicit Background(const std::vector<std::string>& args);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The next line of stdout (without the newline); empty when none came in `timeout_ms`.
    std::string ReadLine(int timeout_ms = 10000);
    // The same for stderr; the lines read this way stay in the Finished's `err`.
    std::string ReadErrorLine(int timeout_ms = 10000);
    // SIGINT, then waits for the end; the rest of stdout and all of stderr.
    Finished Interrupt(int timeout_ms = 10000);
    // Sends a signal and returns at once.
    void Signal(int signal_number);
    // Waits for the end (without a signal); the rest of stdout and all of stderr.
    Finished Wait(int timeout_ms = 10000);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    static std::string ReadFrom(int fd, std::string& pending, std::size_t& from, int timeout_ms);
    std::string pending_;
    std::string err_pending_;
    std::size_t err_from_ = 0;  // the part of err_pending_ that ReadErrorLine has not given
};

}  // namespace velmora::cli_testing

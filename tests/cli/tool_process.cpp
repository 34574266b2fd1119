/*
 * Starts the tool as a child with its stdout and stderr on two pipes, gathers what it prints and
 * turns its end into one number. RunTool does it in one go: Spawn, then Drain and Wait under one
 * shared deadline. Background keeps the pid and the read ends between calls, so lines can be taken
 * while the tool runs; text read but not yet handed out waits in the pending strings and joins the
 * final Finished. Background::Wait closes the pipes and clears pid_, which turns later Signal,
 * Interrupt and Wait calls into no-ops.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace velmora::cli_testing {
namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& args, int& out, int& err) {
    // Everything the child needs is made before the fork: it only execs.
    std::string tool = VELMORA_TOOL_PATH;
    // execv wants char*, not const char*, so argv points into these copies; the vector must not
    // change once the pointers are taken.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.push_back(tool.data());
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();
    // stdin is never a terminal: the tool's questions are refused, as in a script.
    const int no_input = open("/dev/null", O_RDONLY);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(no_input, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        execv(tool.c_str(), argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and stream buffers inherited
        // from the parent.
        _exit(127);
    }
    close(no_input);
    // While the parent holds a write end, read cannot report the end of that pipe, and Drain would
    // run to its deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);
    out = out_pipe[0];
    err = err_pipe[0];
    return pid;
}

// Reads both pipes until both end or the deadline passes.
void Drain(int out, int err, std::string& out_text, std::string& err_text,
           Clock::time_point deadline) {
    bool out_open = true, err_open = true;
    while ((out_open || err_open) && Clock::now() < deadline) {
        // poll skips negative descriptors, so a pipe that has ended no longer wakes the loop.
        pollfd fds[2] = {{out_open ? out : -1, POLLIN, 0}, {err_open ? err : -1, POLLIN, 0}};
        // The 50 ms cap brings a silent wait back to the deadline check.
        if (poll(fds, 2, 50) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A closed write end can show up as POLLHUP alone; the read then returns 0 and marks
            // the pipe as ended.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                (i == 0 ? out_open : err_open) = false;
                continue;
            }
            (i == 0 ? out_text : err_text).append(buffer, static_cast<std::size_t>(got));
        }
    }
}

int Wait(pid_t pid, Clock::time_point deadline) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait reaps the child and fills status:
            // 128 + 9 gives 137.
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

Finished RunTool(const std::vector<std::string>& args, int timeout_ms) {
    Finished done;
    int out = -1, err = -1;
    const pid_t pid = Spawn(args, out, err);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Drain(out, err, done.out, done.err, deadline);
    done.status = Wait(pid, deadline);
    close(out);
    close(err);
    return done;
}

Background::Background(const std::vector<std::string>& args) {
    pid_ = Spawn(args, out_, err_);
}

Background::~Background() {
    if (pid_ > 0) Interrupt();
}

// Hands out the line that starts at from and moves from past its newline. A line still lacking its
// newline stays in pending for the next call.
std::string Background::ReadFrom(int fd, std::string& pending, std::size_t& from, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto newline = pending.find('\n', from);
        if (newline != std::string::npos) {
            std::string line = pending.substr(from, newline - from);
            from = newline + 1;
            return line;
        }
        if (Clock::now() >= deadline) return {};
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string Background::ReadLine(int timeout_ms) {
    std::size_t from = 0;
    std::string line = ReadFrom(out_, pending_, from, timeout_ms);
    pending_.erase(0, from);
    return line;
}

std::string Background::ReadErrorLine(int timeout_ms) {
    // Moving err_from_ instead of erasing keeps the text for Wait to return.
    return ReadFrom(err_, err_pending_, err_from_, timeout_ms);
}

void Background::Signal(int signal_number) {
    if (pid_ > 0) kill(pid_, signal_number);
}

Finished Background::Interrupt(int timeout_ms) {
    if (pid_ <= 0) return {};
    kill(pid_, SIGINT);
    return Wait(timeout_ms);
}

Finished Background::Wait(int timeout_ms) {
    Finished done;
    if (pid_ <= 0) return done;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    done.out = pending_;
    done.err = err_pending_;
    Drain(out_, err_, done.out, done.err, deadline);
    // Qualified because the member Wait hides the free function of that name.
    done.status = velmora::cli_testing::Wait(pid_, deadline);
    close(out_);
    close(err_);
    pid_ = -1;
    return done;
}

}  // namespace velmora::cli_testing

// Measures a running gateway while clients try to starve it:
//   velmora_gateway_stall PORT [--stalled N] [--idle N] [--streams N] [--calls N]
//                         [--interval-ms MS]
// Keeps N (default 1,000) stalled half-requests open from 127.0.1.x addresses (each sends a
// part of a request head, then a byte a second, and is opened again when the gateway closes
// it), and N (default 200) idle keep-alive connections from 127.0.2.x (one request each, then
// nothing). Meanwhile it follows N (default 1) event streams (summary_ms=0) and makes API calls
// (GET /api/v1/readers, a new connection each, from 127.0.0.1) one after another with a pause
// between them, and prints the calls' latency (p50, p99, max, failures) and the first
// stream's events per second and longest silence (and how many events the others had).
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "raw_http.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::gateway::testing::ConnectLoopback;
using velmora::gateway::testing::ReadAnswer;
using velmora::gateway::testing::SendAll;

const char kHalfRequest[] = "GET /api/v1/readers HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
const char kRequest[] = "GET /api/v1/readers HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

std::string From(int block, int n) {
    return "127.0." + std::to_string(block) + "." + std::to_string(1 + n);
}

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: velmora_gateway_stall PORT [--stalled N] [--idle N] [--streams N] "
                     "[--calls N] [--interval-ms MS]\n";
        return 2;
    }
    const int port = std::stoi(argv[1]);
    int stalled_count = 1000, idle_count = 200, streams = 1, calls = 2000, interval_ms = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::stoi(argv[i + 1]);
        if (name == "--stalled")
            stalled_count = value;
        else if (name == "--idle")
            idle_count = value;
        else if (name == "--streams")
            streams = std::max(1, value);
        else if (name == "--calls")
            calls = value;
        else if (name == "--interval-ms")
            interval_ms = value;
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    std::atomic<bool> done{false};
    // The event streams: the first one is timed, the others are read and counted.
    std::atomic<long> events{0};
    std::atomic<long> other_events{0};
    std::atomic<long long> longest_silence_us{0};
    const int stream = ConnectLoopback(port);
    SendAll(stream, "GET /api/v1/events?summary_ms=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::vector<int> others;
    for (int i = 1; i < streams; ++i) {
        others.push_back(ConnectLoopback(port));
        SendAll(others.back(),
                "GET /api/v1/events?summary_ms=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    std::thread readers([&] {
        while (!done) {
            std::vector<pollfd> waits;
            for (const int fd : others)
                waits.push_back({fd, POLLIN, 0});
            if (waits.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (::poll(waits.data(), waits.size(), 100) <= 0) continue;
            for (const pollfd& wait : waits) {
                if ((wait.revents & POLLIN) == 0) continue;
                char buffer[65536];
                const ssize_t n = ::recv(wait.fd, buffer, sizeof buffer, 0);
                if (n <= 0) continue;
                const std::string_view text(buffer, static_cast<std::size_t>(n));
                for (std::size_t at = 0; (at = text.find("event: ", at)) != std::string::npos; ++at)
                    ++other_events;
            }
        }
    });
    std::thread follower([&] {
        std::string pending;
        auto last = Clock::now();
        bool counting = false;
        while (!done) {
            pollfd wait{stream, POLLIN, 0};
            if (::poll(&wait, 1, 100) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(stream, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            long found = 0;
            for (std::size_t at = 0; (at = pending.find("\nevent: ", at)) != std::string::npos;
                 ++at)
                ++found;
            pending.erase(0, pending.size() > 16 ? pending.size() - 16 : 0);
            if (found == 0) continue;
            const auto now = Clock::now();
            if (counting) {
                const long long silence =
                    std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
                if (silence > longest_silence_us) longest_silence_us = silence;
            }
            counting = events.load() > 0;
            last = now;
            events += found;
        }
    });

    // The stalled and the idle connections, kept open by one thread.
    std::atomic<int> stalled_open{0}, idle_open{0};
    std::atomic<long> reopened{0};
    std::atomic<bool> ready{false};
    std::thread attacker([&] {
        struct Held {
            int fd;
            std::string from;
        };
        std::vector<Held> stalled;
        for (int i = 0; i < stalled_count; ++i) {
            Held held{ConnectLoopback(port, From(1 + i / 40 / 250, (i / 40) % 250)), ""};
            held.from = From(1 + i / 40 / 250, (i / 40) % 250);
            SendAll(held.fd, kHalfRequest);
            stalled.push_back(held);
        }
        std::vector<int> idle;
        for (int i = 0; i < idle_count; ++i) {
            idle.push_back(ConnectLoopback(port, From(20, i / 40)));
            SendAll(idle.back(), kRequest);
            ReadAnswer(idle.back());
        }
        stalled_open = static_cast<int>(stalled.size());
        idle_open = static_cast<int>(idle.size());
        ready = true;
        auto next_byte = Clock::now();
        while (!done) {
            std::vector<pollfd> waits;
            for (const Held& held : stalled)
                waits.push_back({held.fd, POLLIN, 0});
            ::poll(waits.data(), waits.size(), 100);
            for (std::size_t i = 0; i < stalled.size(); ++i) {
                if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                ::close(stalled[i].fd);  // closed at its deadline: come back at once
                stalled[i].fd = ConnectLoopback(port, stalled[i].from);
                SendAll(stalled[i].fd, kHalfRequest);
                ++reopened;
            }
            if (Clock::now() >= next_byte) {
                for (const Held& held : stalled)
                    SendAll(held.fd, "x");
                next_byte += std::chrono::seconds(1);
            }
            int alive = 0;
            for (const int fd : idle) {
                pollfd check{fd, POLLIN, 0};
                alive += ::poll(&check, 1, 0) == 0 ? 1 : 0;
            }
            idle_open = alive;
        }
        for (const Held& held : stalled)
            ::close(held.fd);
        for (const int fd : idle)
            ::close(fd);
    });
    while (!ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const long events_before = events;
    const auto start = Clock::now();

    std::vector<double> latencies;
    int failures = 0;
    int min_idle = idle_count;
    for (int i = 0; i < calls; ++i) {
        const auto begin = Clock::now();
        int status = 0;
        try {
            const int fd = ConnectLoopback(port);
            SendAll(fd, kRequest);
            status = ReadAnswer(fd, 10000).status;
            ::close(fd);
        } catch (const std::exception&) {
        }
        latencies.push_back(Millis(Clock::now() - begin));
        if (status != 200) ++failures;
        min_idle = std::min(min_idle, idle_open.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long streamed = events - events_before;
    const long others_streamed = other_events;
    done = true;
    attacker.join();
    ::shutdown(stream, SHUT_RDWR);
    follower.join();
    readers.join();
    ::close(stream);
    for (const int fd : others)
        ::close(fd);

    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf(
        "held open: %d stalled half-requests (reopened %ld times after their deadline), "
        "%d idle keep-alive (at least %d still open throughout)\n",
        stalled_count, reopened.load(), idle_count, min_idle);
    std::printf("API calls: %d in %.1f s, p50 %.2f ms, p99 %.2f ms, max %.2f ms, failed %d\n",
                calls, seconds, at(0.50), at(0.99), latencies.back(), failures);
    std::printf("event stream: %ld events (%.0f per second), longest silence %.1f ms", streamed,
                static_cast<double>(streamed) / seconds,
                static_cast<double>(longest_silence_us.load()) / 1000.0);
    if (streams > 1) {
        std::printf("; %d other streams: %ld events in all", streams - 1, others_streamed);
    }
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}

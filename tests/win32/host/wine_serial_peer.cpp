// Linux-side peer for the Windows serial tests under Wine: plays readers on the master sides
// of pseudo-terminals and maps each to a COM number of the Wine prefix
// ($WINEPREFIX/dosdevices/comN -> /dev/pts/M). Wine's SetCommState does not take a
// pseudo-terminal out of canonical mode, so each slave side is put into raw mode here, and
// held open so that its settings persist while the library under test opens and closes it.
//
//   wine_serial_peer DOSDEVICES READY_FILE N=ROLE...
// Roles:
//   reader  answers identification (address 0x00, scan time 12) at once; command 0x7E with
//           Data n (16-bit, low byte first) is answered with n raw bytes 00 01 02 ...; command
//           0x7D with 3 bytes that announce 17; any other command with Status 0
//   split   as reader, each answer 300 ms late and in two halves 150 ms apart
//   silent  never answers
// Once every pseudo-terminal is mapped, "N=ROLE,..." is written to READY_FILE. The peer runs
// until SIGTERM or SIGINT, then removes its COM mappings.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codecs/frame/crc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::atomic<bool> g_stop{false};

void Stop(int) {
    g_stop = true;
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Bytes Frame(std::uint8_t cmd, std::uint8_t status, const Bytes& data) {
    Bytes frame{static_cast<std::uint8_t>(data.size() + 5), 0x00, cmd, status};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.resize(frame.size() + 2);
    velmora::link::AppendCrc(frame.data(), frame.size() - 2);
    return frame;
}

Bytes AnswerTo(const Bytes& request) {
    const std::uint8_t cmd = request[2];
    if (cmd == 0x21) return Frame(0x21, 0x00, {1, 2, 3, 4, 5, 6, 7, 12, 9, 10, 11, 12});
    if (cmd == 0x7E && request.size() >= 7) {
        Bytes burst(static_cast<std::size_t>(request[3] | (request[4] << 8)));
        for (std::size_t i = 0; i < burst.size(); ++i)
            burst[i] = static_cast<std::uint8_t>(i);
        return burst;
    }
    if (cmd == 0x7D) return Bytes{0x10, 0x00, cmd};
    return Frame(cmd, 0x00, {});
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && !g_stop) {
        const ssize_t n = write(fd, bytes, count);
        if (n <= 0) {
            SleepMs(1);
            continue;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

struct Port {
    int number = 0;
    std::string role;
    int master = -1;
    int slave = -1;
    std::string link;
};

void Serve(const Port& port) {
    Bytes pending;
    while (!g_stop) {
        pollfd entry{port.master, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
            // A closed slave side reports POLLHUP until the library opens it again.
            if (entry.revents & POLLHUP) SleepMs(5);
            continue;
        }
        std::uint8_t chunk[512];
        const ssize_t n = read(port.master, chunk, sizeof chunk);
        if (n <= 0) {
            SleepMs(5);
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        while (!pending.empty() && pending.size() >= static_cast<std::size_t>(pending[0]) + 1u) {
            const std::size_t size = static_cast<std::size_t>(pending[0]) + 1u;
            const Bytes request(pending.begin(), pending.begin() + static_cast<long>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(size));
            if (port.role == "silent" || request.size() < 3) continue;
            const Bytes answer = AnswerTo(request);
            if (port.role == "split" && answer.size() >= 2) {
                SleepMs(300);
                WriteAll(port.master, answer.data(), answer.size() / 2);
                SleepMs(150);
                WriteAll(port.master, answer.data() + answer.size() / 2,
                         answer.size() - answer.size() / 2);
            } else {
                WriteAll(port.master, answer.data(), answer.size());
            }
        }
    }
}

bool OpenPty(Port& port, const std::string& dosdevices) {
    port.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port.master < 0 || grantpt(port.master) != 0 || unlockpt(port.master) != 0) return false;
    const std::string path = ptsname(port.master);
    port.slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (port.slave < 0) return false;
    termios settings{};
    tcgetattr(port.slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(port.slave, TCSANOW, &settings);
    port.link = dosdevices + "/com" + std::to_string(port.number);
    unlink(port.link.c_str());
    return symlink(path.c_str(), port.link.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s DOSDEVICES READY_FILE N=ROLE...\n", argv[0]);
        return 2;
    }
    const std::string dosdevices = argv[1];
    std::vector<Port> ports;
    std::string ready;
    for (int i = 3; i < argc; ++i) {
        const std::string item = argv[i];
        const auto equals = item.find('=');
        Port port;
        port.number = equals == std::string::npos ? 0 : std::atoi(item.substr(0, equals).c_str());
        port.role = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (port.number < 1 || port.number > 255 ||
            (port.role != "reader" && port.role != "split" && port.role != "silent")) {
            std::fprintf(stderr, "bad port item: %s\n", item.c_str());
            return 2;
        }
        if (!OpenPty(port, dosdevices)) {
            std::perror("pseudo-terminal");
            return 1;
        }
        ready += (ready.empty() ? "" : ",") + item;
        ports.push_back(port);
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    std::vector<std::thread> servers;
    for (const Port& port : ports)
        servers.emplace_back(Serve, std::cref(port));
    std::ofstream(argv[2]) << ready << "\n";
    for (std::thread& server : servers)
        server.join();
    for (const Port& port : ports) {
        unlink(port.link.c_str());
        close(port.slave);
        close(port.master);
    }
    return 0;
}

#include "support/session.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <velmora.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

#include "support/checks.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/outcome.h"
#include "tool_features.h"
#ifdef VELMORA_TOOL_HAVE_SIM
#include "support/sim_host.h"
#endif

namespace velmora::tool {
namespace {

constexpr int kDefaultCom = 1;

// The first IPv4 address of `host` as dotted-decimal text (the library takes no names).
[[maybe_unused]] std::string ResolveIpv4(const std::string& host) {
    in_addr parsed{};
    if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) return host;
#ifdef _WIN32
    // Name lookups need Windows Sockets started; the library starts it on its own for links.
    WSADATA winsock{};
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) throw Failure("Windows Sockets did not start");
    struct Cleanup {
        ~Cleanup() { WSACleanup(); }
    } cleanup;
#endif
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
#ifdef _WIN32
        const std::string reason = "error " + std::to_string(error);
#else
        const std::string reason = gai_strerror(error);
#endif
        throw Failure("cannot find the IPv4 address of " + host + ": " + reason);
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return text;
}

// Why a device path cannot be opened, before the library tries (its result would only say
// 0x30); empty when it looks usable.
std::string DeviceProblem(const std::string& path) {
#ifdef _WIN32
    // A COM device cannot be looked at without opening it: the open itself tells.
    (void)path;
    return {};
#else
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return path +
               " does not exist: is the reader plugged in? stable names are in "
               "/dev/serial/by-id/";
    }
    if (S_ISDIR(info.st_mode)) {
        return path + " is a directory, not a serial device: give the device, e.g. /dev/ttyUSB0";
    }
    if (!S_ISCHR(info.st_mode)) {
        return path + " is not a serial device (a " +
               (S_ISREG(info.st_mode) ? "regular file" : "special file") +
               "): give the reader's device, e.g. /dev/ttyUSB0";
    }
    if (access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        return "permission denied on " + path +
               ": join the dialout group (sudo usermod -aG dialout $USER, then log in again) "
               "or install contrib/60-velmora.rules";
    }
    return {};
#endif
}

// Why an open of a character device failed although the library could not say more than
// 0x30: a device that is no terminal (such as /dev/null) is no serial port.
[[maybe_unused]] std::string OpenProblem(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return {};
#else
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EBUSY) return path + " is busy: another program holds it";
        return {};
    }
    const bool terminal = isatty(fd) != 0;
    close(fd);
    if (!terminal)
        return path + " is not a serial device: give the reader's device, e.g. /dev/ttyUSB0";
    return {};
#endif
}

#ifndef _WIN32
// What a TCP peer that gave no byte to the identification did: closed the connection at
// once, or kept it open in silence. A second, short connection tells.
std::string TcpPeerSilence(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    std::string verdict;
    if (inet_pton(AF_INET, host.c_str(), &peer.sin_addr) == 1 &&
        connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        pollfd wait{fd, POLLIN, 0};
        char byte = 0;
        if (poll(&wait, 1, 500) > 0 && recv(fd, &byte, 1, MSG_PEEK) == 0) {
            verdict = "the connection was closed by the peer";
        }
    }
    close(fd);
    return verdict;
}
#endif

}  // namespace

unsigned char BaudIndex(int baud) {
    switch (baud) {
        case 9600:
            return VELMORA_BAUD_9600;
        case 19200:
            return VELMORA_BAUD_19200;
        case 38400:
            return VELMORA_BAUD_38400;
        case 115200:
            return VELMORA_BAUD_115200;
        default:
            return VELMORA_BAUD_57600;
    }
}

void AddConnectionOptions(CLI::App& app, ConnectionOptions& options) {
    const char* group = "Connection";
    app.add_option("--port", options.port, "Serial device, e.g. /dev/ttyUSB0")
        ->group(group)
        ->type_name("PATH");
    app.add_option("--com", options.com, "COM number (1-255) to bind --port to, or to open")
        ->group(group)
        ->check(WholeNumber(1, 255))
        ->type_name("N");
    app.add_option("--tcp", options.tcp, "Reader on the network")
        ->group(group)
        ->type_name("HOST:PORT");
    app.add_flag("--usb", options.usb, "Reader attached by USB")->group(group);
    app.add_flag("--sim", options.sim,
                 "The simulated reader, started in this process on a pseudo-terminal")
        ->group(group);
    app.add_option("--address", options.address, "Reader address, 0-255 (0xFF: whichever answers)")
        ->group(group)
        ->capture_default_str()
        ->type_name("A");
    app.add_option("--baud", options.baud, "Serial baud rate")
        ->group(group)
        ->capture_default_str()
        ->check(OneOf({9600, 19200, 38400, 57600, 115200}));
    app.add_flag("--trace", options.trace, "Print every frame sent and received on stderr")
        ->group(group);
}

std::unique_ptr<Session> Session::Open(const ConnectionOptions& options) {
    const int kinds = (!options.port.empty() || (options.com != 0 && !options.sim) ? 1 : 0) +
                      (!options.tcp.empty() ? 1 : 0) + (options.usb ? 1 : 0) +
                      (options.sim ? 1 : 0);
    if (kinds == 0) {
        throw UsageError(
            "no reader named: give --port PATH, --com N, --tcp HOST:PORT, --usb "
            "or --sim");
    }
    if (kinds > 1) {
        throw UsageError(
            "name one reader: --port/--com, --tcp, --usb and --sim exclude each "
            "other");
    }
    const auto address = ParseNumber(options.address, 0xFF);
    if (!address) {
        throw UsageError("--address: '" + options.address +
                         "' is not a reader address (0-255 or 0x00-0xFF; 0xFF reaches whichever "
                         "reader answers)");
    }

    std::unique_ptr<Session> session(new Session);
    session->options_ = options;
    session->address_ = static_cast<unsigned char>(*address);
    if (options.sim) {
#ifdef VELMORA_TOOL_HAVE_SIM
        session->sim_ = std::make_shared<SimHost>(SimSetup{});
        session->path_ = session->sim_->ServePty();
        session->com_ = options.com != 0 ? options.com : kDefaultCom;
        session->OpenSerial();
#else
        throw Failure("this build of velmora has no simulated reader");
#endif
    } else if (!options.tcp.empty()) {
        session->OpenTcp();
    } else if (options.usb) {
        session->OpenUsb();
    } else {
        session->com_ = options.com != 0 ? options.com : kDefaultCom;
#ifdef _WIN32
        const std::string default_path = "\\\\.\\COM" + std::to_string(session->com_);
#else
        const std::string default_path = "/dev/ttyS" + std::to_string(session->com_ - 1);
#endif
        session->path_ = options.port.empty() ? default_path : options.port;
        session->OpenSerial();
    }
    return session;
}

void Session::Reopen() {
    Close();
    switch (kind_) {
        case Kind::kSerial:
            OpenSerial();
            break;
        case Kind::kTcp:
            OpenTcp();
            break;
        case Kind::kUsb:
            OpenUsb();
            break;
    }
}

void Session::OpenSerial() {
    kind_ = Kind::kSerial;
    SetLinkKind(LinkKind::kSerial);
    const std::string& path = path_;
    where_ = path + " (COM " + std::to_string(com_) + ")";
    if (sim_) where_.insert(where_.size() - 1, ", simulated reader");
    if (SetComPortDevice(com_, path.c_str()) != 0) {
        throw UsageError("--port: the device path is too long (at most 259 characters)");
    }
    if (const std::string problem = DeviceProblem(path); !problem.empty()) throw Failure(problem);
    const Call call;
    int handle = -1;
    const int result = OpenComPort(com_, &address_, BaudIndex(options_.baud), &handle);
    if (result == 0) {
        handle_ = handle;
        return;
    }
    if (result == VELMORA_ERR_COMM && !call.Sent()) {
        if (const std::string problem = OpenProblem(path); !problem.empty()) {
            throw Failure(problem);
        }
        throw Failure("cannot open " + path + " (0x30): another program may hold it", result,
                      std::nullopt);
    }
    if (result == VELMORA_ERR_COMM && GetLastReceiveCount() <= 0) {
        throw Failure("no reader answered on " + path + " at " + std::to_string(options_.baud) +
                          " baud, address " + HexByte(address_) +
                          " (0x30): check the cable and power, --baud and --address",
                      result, std::nullopt);
    }
    throw Failure("cannot open " + path + ": " + call.Message(result), result, std::nullopt);
}

void Session::OpenTcp() {
#ifdef VELMORA_TOOL_HAVE_OpenNetPort
    kind_ = Kind::kTcp;
    SetLinkKind(LinkKind::kTcp);
    const std::string& text = options_.tcp;
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("--tcp: '" + text + "' is not HOST:PORT, e.g. 192.168.1.190:6000");
    }
    const auto port = ParseNumber(text.substr(colon + 1), 65535);
    if (!port || *port < kLowestTcpPort) {
        throw UsageError("--tcp: the port must be " + std::to_string(kLowestTcpPort) +
                         "-65535 (the library's TCP handles), not " + text.substr(colon + 1));
    }
    const std::string host = ResolveIpv4(text.substr(0, colon));
    where_ = host + ":" + std::to_string(*port);
    const Call call;
    int handle = -1;
    const int result = OpenNetPort(static_cast<int>(*port), host.c_str(), &address_, &handle);
    if (result == 0) {
        handle_ = handle;
        return;
    }
    if (result == VELMORA_ERR_COMM && !call.Sent()) {
        throw Failure("cannot connect to " + where_ +
                          " within 1 s (0x30): check the address, the port and the network",
                      result, std::nullopt);
    }
    if (result == VELMORA_ERR_COMM && GetLastReceiveCount() <= 0) {
#ifndef _WIN32
        if (const std::string closed = TcpPeerSilence(host, static_cast<int>(*port));
            !closed.empty()) {
            throw Failure("cannot open " + where_ + ": " + closed +
                              " (0x30): is this the reader's port? is another program "
                              "connected to it?",
                          result, std::nullopt);
        }
#endif
        throw Failure("no reader answered on " + where_ +
                          " (0x30): check the port, that it is the reader's, and --address",
                      result, std::nullopt);
    }
    throw Failure("cannot open " + where_ + ": " + call.Message(result), result, std::nullopt);
#else
    throw Failure("this build of the library has no TCP links yet");
#endif
}

void Session::OpenUsb() {
#ifdef VELMORA_TOOL_HAVE_OpenUSBPort
    kind_ = Kind::kUsb;
    SetLinkKind(LinkKind::kUsb);
    const Call call;
    int handle = -1;
    const int result = OpenUSBPort(&address_, &handle);
    if (result == 0) {
        handle_ = handle;
        where_ = "USB slot " + std::to_string(handle - 255);
        return;
    }
    if (!call.Sent()) {
        throw Failure(
            "no USB reader found (0x30): the library reaches USB readers through a "
            "USB driver, and this system has none; use the reader's serial port "
            "(--port) instead");
    }
    throw Failure("no reader answered on USB (0x30): unplug and replug the reader");
#else
    throw Failure("this build of the library has no USB links yet");
#endif
}

void Session::Close() {
    if (handle_ < 0) return;
    switch (kind_) {
        case Kind::kSerial:
            CloseSpecComPort(handle_);
            break;
        case Kind::kTcp:
#ifdef VELMORA_TOOL_HAVE_OpenNetPort
            CloseNetPort(handle_);
#endif
            break;
        case Kind::kUsb:
#ifdef VELMORA_TOOL_HAVE_OpenUSBPort
            CloseUSBPort(handle_);
#endif
            break;
    }
    handle_ = -1;
}

Session::~Session() {
    Close();
}

}  // namespace velmora::tool

#include "support/session.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <velmora.h>

#include <arpa/inet.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>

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
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        throw Failure("cannot find the IPv4 address of " + host + ": " + gai_strerror(error));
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
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return "no such device: " + path +
               " (is the reader plugged in? stable names are in /dev/serial/by-id/)";
    }
    if (access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        return "permission denied on " + path +
               ": join the dialout group (sudo usermod -aG dialout $USER, then log in again) "
               "or install contrib/60-velmora.rules";
    }
    return {};
}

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
        ->check(CLI::Range(1, 255))
        ->type_name("N");
    app.add_option("--tcp", options.tcp, "Reader on the network")
        ->group(group)
        ->type_name("HOST:PORT");
    app.add_flag("--usb", options.usb, "Reader attached by USB")->group(group);
    app.add_flag("--sim", options.sim,
                 "The simulated reader, started in this process on a pseudo-terminal")
        ->group(group);
    app.add_option("--address", options.address, "Reader address (0xFF: whichever answers)")
        ->group(group)
        ->capture_default_str()
        ->type_name("A");
    app.add_option("--baud", options.baud, "Serial baud rate")
        ->group(group)
        ->capture_default_str()
        ->check(CLI::IsMember({9600, 19200, 38400, 57600, 115200}));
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
    if (!address) throw UsageError("--address needs a byte value, e.g. 0xFF or 0");

    std::unique_ptr<Session> session(new Session);
    session->address_ = static_cast<unsigned char>(*address);
    if (options.sim) {
#ifdef VELMORA_TOOL_HAVE_SIM
        session->sim_ = std::make_shared<SimHost>(SimSetup{});
        const std::string path = session->sim_->ServePty();
        session->OpenSerial(options, path, options.com != 0 ? options.com : kDefaultCom);
        session->where_.insert(session->where_.size() - 1, ", simulated reader");
#else
        throw Failure("this build of velmora has no simulated reader");
#endif
    } else if (!options.tcp.empty()) {
        session->OpenTcp(options);
    } else if (options.usb) {
        session->OpenUsb();
    } else {
        const int com = options.com != 0 ? options.com : kDefaultCom;
        const std::string path =
            options.port.empty() ? "/dev/ttyS" + std::to_string(com - 1) : options.port;
        session->OpenSerial(options, path, com);
    }
    return session;
}

void Session::OpenSerial(const ConnectionOptions& options, const std::string& path, int com) {
    kind_ = Kind::kSerial;
    where_ = path + " (COM " + std::to_string(com) + ")";
    if (SetComPortDevice(com, path.c_str()) != 0) {
        throw UsageError("the device path is too long: " + path);
    }
    if (const std::string problem = DeviceProblem(path); !problem.empty()) throw Failure(problem);
    const Call call(2.0);
    int handle = -1;
    const int result = OpenComPort(com, &address_, BaudIndex(options.baud), &handle);
    if (result == 0) {
        handle_ = handle;
        return;
    }
    if (result == VELMORA_ERR_COMM && !call.Sent()) {
        throw Failure("cannot open " + path + " (0x30): another program may hold it");
    }
    if (result == VELMORA_ERR_COMM) {
        throw Failure("no reader answered on " + path + " at " + std::to_string(options.baud) +
                      " baud, address " + HexByte(address_) +
                      " (0x30): check the cable and power, --baud and --address");
    }
    throw Failure("cannot open " + path + ": " + call.Message(result));
}

void Session::OpenTcp(const ConnectionOptions& options) {
#ifdef VELMORA_TOOL_HAVE_OpenNetPort
    kind_ = Kind::kTcp;
    const auto colon = options.tcp.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("--tcp needs HOST:PORT, e.g. 192.168.1.190:6000");
    }
    const auto port = ParseNumber(options.tcp.substr(colon + 1), 65535);
    if (!port || *port < 1024) {
        throw UsageError(
            "--tcp needs a port number from 1024 to 65535 (the library's TCP "
            "handles)");
    }
    const std::string host = ResolveIpv4(options.tcp.substr(0, colon));
    where_ = host + ":" + std::to_string(*port);
    const Call call(1.0);
    int handle = -1;
    const int result = OpenNetPort(static_cast<int>(*port), host.c_str(), &address_, &handle);
    if (result == 0) {
        handle_ = handle;
        return;
    }
    if (result == VELMORA_ERR_COMM && !call.Sent()) {
        throw Failure("cannot connect to " + where_ +
                      " within 1 s (0x30): check the address, the port and the network");
    }
    if (result == VELMORA_ERR_COMM) {
        throw Failure("no reader answered on " + where_ + " (0x30): check the port and --address");
    }
    throw Failure("cannot open " + where_ + ": " + call.Message(result));
#else
    (void)options;
    throw Failure("this build of the library has no TCP links yet");
#endif
}

void Session::OpenUsb() {
#ifdef VELMORA_TOOL_HAVE_OpenUSBPort
    kind_ = Kind::kUsb;
    const Call call(2.0);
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

Session::~Session() {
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
}

}  // namespace velmora::tool

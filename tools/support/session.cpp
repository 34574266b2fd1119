/*
 * Defines the connection options, checks that they name one reader, and opens, reopens and closes
 * the C interface's link to it. Session::Open validates, stores what the link needs in the session
 * and calls the opener for its kind. Each opener sets kind_ first and handle_ only on success;
 * Close and Reopen rely on both, a negative handle_ meaning that nothing is open. On failure, the
 * openers use what was sent and received to choose the message.
 */
#include "support/session.h"

#include <velmora.h>

#include <CLI/CLI.hpp>

#include "support/checks.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/link_problems.h"
#include "support/outcome.h"
#include "tool_features.h"
#ifdef VELMORA_TOOL_HAVE_SIM
#include "support/sim_host.h"
#endif

namespace velmora::tool {
namespace {

// Used when --com is absent, which ConnectionOptions marks with 0; the option itself accepts only
// 1-255.
constexpr int kDefaultCom = 1;

}  // namespace

TcpOption ParseTcpOption(const std::string& text) {
    // Splits at the last colon, so earlier colons stay in the host. A colon at position 0 would
    // leave the host empty and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw UsageError("--tcp: '" + text + "' is not HOST:PORT, e.g. 192.168.1.190:6000");
    }
    const auto port = ParseNumber(text.substr(colon + 1), 65535);
    // A port such as 80 is valid TCP but lies below the range where the library's handles can
    // stand for TCP links.
    if (!port || *port < kLowestTcpPort) {
        throw UsageError("--tcp: the port must be " + std::to_string(kLowestTcpPort) +
                         "-65535, not " + text.substr(colon + 1) +
                         " (--reader tcp://HOST:PORT takes any port)");
    }
    return {text.substr(0, colon), static_cast<int>(*port)};
}

std::string DefaultSerialPath(int com) {
#ifdef _WIN32
    return "COM" + std::to_string(com);
#else
    // The ttyS devices count from 0 and COM numbers from 1, so COM 1 is /dev/ttyS0.
    return "/dev/ttyS" + std::to_string(com - 1);
#endif
}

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
        // On the command line only 57600 gets here, because --baud accepts just the five listed
        // rates; a caller passing another rate gets the 57600 index.
        default:
            return VELMORA_BAUD_57600;
    }
}

// CLI11 keeps references to the fields and writes them while parsing, so options must outlive the
// parse.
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
    // Kept as text so that both decimal and 0x forms work; CheckConnection converts it.
    app.add_option("--address", options.address, "Reader address, 0-255 (0xFF: whichever answers)")
        ->group(group)
        ->capture_default_str()
        ->type_name("A");
    app.add_option("--baud", options.baud, "Serial baud rate")
        ->group(group)
        ->capture_default_str()
        ->check(OneOf({9600, 19200, 38400, 57600, 115200}));
    // Each --reader takes exactly one value and repeats accumulate. Without
    // allow_extra_args(false), a vector option would also swallow the arguments that follow it.
    app.add_option("--reader", options.readers,
                   "Reader by URI: serial:PATH?baud=B&address=A, tcp://HOST:PORT, usb:N, "
                   "sim: (several for inventory --watch)")
        ->group(group)
        ->type_name("URI")
        ->allow_extra_args(false)
        ->take_all();
    app.add_flag("--trace", options.trace, "Print every frame sent and received on stderr")
        ->group(group);
}

unsigned CheckConnection(const ConnectionOptions& options) {
    // --port and --com together count as one kind, since the number is what the path is bound to.
    // With --sim, --com only picks the number for the pseudo-terminal and is not counted: --sim
    // --com 3 gives 1, --usb --com 3 gives 2 and is refused.
    const int kinds = (!options.port.empty() || (options.com != 0 && !options.sim) ? 1 : 0) +
                      (!options.tcp.empty() ? 1 : 0) + (options.usb ? 1 : 0) +
                      (options.sim ? 1 : 0) + (options.readers.empty() ? 0 : 1);
    if (kinds == 0) {
        throw UsageError(
            "no reader named: give --port PATH, --com N, --tcp HOST:PORT, --usb, --sim "
            "or --reader URI");
    }
    if (kinds > 1) {
        throw UsageError(
            "name one reader: --port/--com, --tcp, --usb, --sim and --reader exclude each "
            "other");
    }
    // Compares with the defaults in ConnectionOptions, so the two places must change together. An
    // explicit --baud 57600 looks the same as none, while --address 255 is refused because the
    // text differs from "0xFF".
    if (!options.readers.empty() && (options.baud != 57600 || options.address != "0xFF")) {
        throw UsageError(
            "--reader: a URI carries its own baud rate and address (serial:PATH?baud=115200&"
            "address=0x00); --baud and --address go with --port, --tcp, --usb and --sim");
    }
    const auto address = ParseNumber(options.address, 0xFF);
    if (!address) {
        throw UsageError("--address: '" + options.address +
                         "' is not a reader address (0-255 or 0x00-0xFF; 0xFF reaches whichever "
                         "reader answers)");
    }
    return static_cast<unsigned>(*address);
}

std::unique_ptr<Session> Session::Open(const ConnectionOptions& options) {
    const unsigned address = CheckConnection(options);
    // CheckConnection accepts --reader as a valid kind, so the refusal for the C interface has to
    // be made here.
    if (!options.readers.empty()) {
        throw UsageError(
            "--reader is not taken by this command yet: name the reader with --port, --tcp, "
            "--usb or --sim");
    }
    // The constructor is private, which rules out std::make_unique. Owning the object from here on
    // means an opener that throws still destroys the session.
    std::unique_ptr<Session> session(new Session);
    session->options_ = options;
    session->address_ = static_cast<unsigned char>(address);
    if (options.sim) {
#ifdef VELMORA_TOOL_HAVE_SIM
        session->sim_ = std::make_shared<SimHost>(SimSetup{});
        // The simulator must be serving before OpenSerial, which opens this path like any other
        // device and looks at sim_ for its description.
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
        // Needed even with --port: the library opens by COM number, and the path is bound to that
        // number.
        session->com_ = options.com != 0 ? options.com : kDefaultCom;
#ifdef _WIN32
        // The C interface opens the device by its full name, so that COM10 and above work.
        const std::string default_path = "\\\\.\\" + DefaultSerialPath(session->com_);
#else
        const std::string default_path = DefaultSerialPath(session->com_);
#endif
        session->path_ = options.port.empty() ? default_path : options.port;
        session->OpenSerial();
    }
    return session;
}

void Session::Reopen() {
    // Close resets handle_ but leaves kind_, path_ and address_, so the switch still knows the
    // link. If reopening throws, the session stays closed and Reopen can be called again.
    Close();
    switch (kind_) {
        case LinkKind::Serial:
            OpenSerial();
            break;
        case LinkKind::Tcp:
            OpenTcp();
            break;
        case LinkKind::Usb:
            OpenUsb();
            break;
        case LinkKind::None:
        case LinkKind::Sim:  // never opened by a session of the C interface
            break;
    }
}

void Session::OpenSerial() {
    kind_ = LinkKind::Serial;
    SetLinkKind(LinkKind::Serial);
    const std::string& path = path_;
    where_ = path + " (COM " + std::to_string(com_) + ")";
    // Inserts before the closing parenthesis: "/dev/pts/7 (COM 1, simulated reader)".
    if (sim_) where_.insert(where_.size() - 1, ", simulated reader");
    // Must come before OpenComPort, which receives only the number and would otherwise not use
    // this path.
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
    // Nothing was sent, so the port itself did not open. This test comes before the one for
    // silence, because an unsent command has no answer either and would be reported as a missing
    // reader.
    if (result == VELMORA_ERR_COMM && !call.Sent()) {
        if (const std::string problem = OpenProblem(path); !problem.empty()) {
            throw Failure(problem);
        }
        throw Failure("cannot open " + path + " (0x30): another program may hold it", result,
                      std::nullopt);
    }
    if (result == VELMORA_ERR_COMM && GetLastReceiveCount() <= 0) {
        ThrowNoSerialReader(path, options_.baud, address_, result);
    }
    throw Failure("cannot open " + path + ": " + call.Message(result), result, std::nullopt);
}

void Session::OpenTcp() {
    kind_ = LinkKind::Tcp;
    SetLinkKind(LinkKind::Tcp);
    // The text is parsed here and not in CheckConnection, so a malformed --tcp is reported only
    // now. Reopen comes through here too and resolves the host name afresh.
    const TcpOption tcp = ParseTcpOption(options_.tcp);
    const std::string host = ResolveIpv4(tcp.host);
    where_ = host + ":" + std::to_string(tcp.port);
    const Call call;
    int handle = -1;
    const int result = OpenNetPort(tcp.port, host.c_str(), &address_, &handle);
    if (result == 0) {
        handle_ = handle;
        return;
    }
    if (result == VELMORA_ERR_COMM && !call.Sent()) ThrowTcpUnreachable(where_, result);
    if (result == VELMORA_ERR_COMM && GetLastReceiveCount() <= 0) {
#ifndef _WIN32
        ThrowSilentTcpPeer(where_, TcpPeerSilence(host, tcp.port), result);
#else
        ThrowSilentTcpPeer(where_, "", result);
#endif
    }
    throw Failure("cannot open " + where_ + ": " + call.Message(result), result, std::nullopt);
}

void Session::OpenUsb() {
    kind_ = LinkKind::Usb;
    SetLinkKind(LinkKind::Usb);
    const Call call;
    int handle = -1;
    const int result = OpenUSBPort(&address_, &handle);
    if (result == 0) {
        handle_ = handle;
        // The slot is derived from the handle, 256 being slot 1, so where_ can be set only after
        // success; the other openers set it beforehand for their error messages.
        where_ = "USB slot " + std::to_string(handle - 255);
        return;
    }
    ThrowNoUsbReader(call.Sent());
}

void Session::Close() {
    // Makes a second call harmless, as when the destructor runs after a failed Reopen.
    if (handle_ < 0) return;
    switch (kind_) {
        case LinkKind::Serial:
            CloseSpecComPort(handle_);
            break;
        case LinkKind::Tcp:
            CloseNetPort(handle_);
            break;
        case LinkKind::Usb:
            CloseUSBPort(handle_);
            break;
        case LinkKind::None:
        case LinkKind::Sim:
            break;
    }
    handle_ = -1;
}

Session::~Session() {
    // Runs before the members are destroyed, so a simulated reader in sim_ is still being served
    // while its link closes.
    Close();
}

}  // namespace velmora::tool

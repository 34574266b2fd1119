// The connection options every subcommand takes, and the open link they name.
//   --port PATH      a serial device, bound to a COM number with SetComPortDevice
//   --com N          COM number (with --port: the number to bind; alone: its default device)
//   --tcp HOST:PORT  a reader on the network
//   --usb            a reader attached by USB (needs a USB driver in the library)
//   --sim            the simulated reader, started in this process on a pseudo-terminal
//   --address A      reader address, 0xFF (default) reaches whichever reader answers
//   --baud B         9600 | 19200 | 38400 | 57600 (default) | 115200
//   --reader URI     a reader by its reader-API URI (repeatable: inventory --watch)
// Session is the link of the C interface (<velmora.h>) for the subcommands that work on it;
// ReaderSession (support/reader_session.h) the reader of the reader API.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codecs/link/link_kind.h"

namespace CLI {
class App;
}

namespace velmora::tool {

class SimHost;

struct ConnectionOptions {
    std::string port;
    int com = 0;
    std::string tcp;
    bool usb = false;
    bool sim = false;
    std::string address = "0xFF";
    int baud = 57600;
    bool trace = false;
    std::vector<std::string> readers;  // --reader URIs
};

void AddConnectionOptions(CLI::App& app, ConnectionOptions& options);

// Checks that the options name exactly one kind of reader and that --address is one; the
// address. Throws a UsageError.
unsigned CheckConnection(const ConnectionOptions& options);

// --tcp HOST:PORT, the port checked; throws a UsageError.
struct TcpOption {
    std::string host;
    int port = 0;
};
TcpOption ParseTcpOption(const std::string& text);
// COM N's device when --port names none: /dev/ttyS{N-1}, or COMN on Windows.
std::string DefaultSerialPath(int com);

// The baud index of a baud rate (VELMORA_BAUD_*).
unsigned char BaudIndex(int baud);

// The lowest TCP port the library's handles reach (its handle ranges start TCP there).
inline constexpr int kLowestTcpPort = 1024;

class Session {
  public:
    // Opens and identifies the reader; throws a Failure or UsageError.
    static std::unique_ptr<Session> Open(const ConnectionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int handle() const { return handle_; }
    // The reader's address byte, as the library writes it back.
    unsigned char* address() { return &address_; }
    // "/dev/ttyUSB0 (COM 1)", "192.168.1.190:6000", "USB slot 1", "simulated reader on ..."
    const std::string& where() const { return where_; }
    bool serial() const { return kind_ == LinkKind::Serial; }
    bool tcp() const { return kind_ == LinkKind::Tcp; }
    SimHost* sim() { return sim_.get(); }
    // Closes the link and opens it again, as it was named (after the reader or the
    // connection went away); throws a Failure while it cannot be opened.
    void Reopen();

  private:
    Session() = default;
    void OpenSerial();
    void OpenTcp();
    void OpenUsb();
    void Close();

    ConnectionOptions options_;
    std::string path_;  // serial: the device
    int com_ = 1;       // serial: the COM number bound to it
    LinkKind kind_ = LinkKind::Serial;
    int handle_ = -1;
    unsigned char address_ = 0xFF;
    std::string where_;
    std::shared_ptr<SimHost> sim_;  // shared: its deleter is bound where it is made
};

}  // namespace velmora::tool

// The reader a subcommand works on, opened through the reader API (<velmora/reader.h>) by URI.
// The connection options become a URI here:
//   --port PATH [--com N]  serial:PATH?baud=B&address=A   (--com alone: its default device)
//   --tcp HOST:PORT        tcp://HOST:PORT?address=A
//   --usb                  usb:0?address=A
//   --sim                  serial:PTY?... of a simulated reader served in this process
//   --reader URI           the URI as given (several only for `inventory --watch`)
#pragma once

#include <velmora/reader.h>
#include <memory>
#include <string>
#include <vector>

#include "support/outcome.h"
#include "support/session.h"
#include "support/trace.h"

namespace velmora::tool {

class SimHost;

class ReaderSession {
  public:
    // Opens and identifies the reader the options name; throws a Failure or UsageError
    // (also when --reader is given more than once).
    static std::unique_ptr<ReaderSession> Open(const ConnectionOptions& options);
    // Every reader the options name: each --reader, or the one of the other options.
    static std::vector<std::unique_ptr<ReaderSession>> OpenAll(const ConnectionOptions& options);
    ~ReaderSession();
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    velmora_reader* reader() const { return reader_; }
    // The URI the reader was opened with.
    const std::string& uri() const { return uri_; }
    // "/dev/ttyUSB0", "192.168.1.190:6000", "USB reader 0", "/dev/pts/7 (simulated reader)"
    const std::string& where() const { return where_; }
    LinkKind kind() const { return kind_; }
    bool serial() const { return kind_ == LinkKind::Serial; }
    bool tcp() const { return kind_ == LinkKind::Tcp; }
    SimHost* sim() { return sim_.get(); }
    // Closes the link and opens it again with the same URI (velmora_reconnect); throws a
    // Failure while it cannot be opened.
    void Reopen();

    // Call::Took and Call::Require on this reader, with its link kind.
    int Took(Call& call, int status) const;
    void Require(Call& call, int status) const {
        const int result = Took(call, status);
        call.Check(result, call.TagError());
    }

  private:
    ReaderSession() = default;
    static std::unique_ptr<ReaderSession> OpenUri(const std::string& uri, const std::string& from,
                                                  const ConnectionOptions& options,
                                                  std::shared_ptr<SimHost> sim);
    // The message for a failed open (or reopen) with `detail`.
    [[noreturn]] void ThrowOpenFailure(int status, const velmora_error_detail& detail,
                                       const Call& call) const;
    void Connect();
    // The reader API's message of a failed open, without the URI it starts with.
    std::string OwnWords(const velmora_error_detail& detail) const;

    velmora_reader* reader_ = nullptr;
    std::string uri_;
    std::string where_;
    std::string path_;  // serial: the device
    std::string host_;  // tcp
    int port_ = 0;      // tcp
    int baud_ = 57600;
    unsigned requested_address_ = 0xFF;
    LinkKind kind_ = LinkKind::Serial;
    std::shared_ptr<SimHost> sim_;  // shared: its deleter is bound where it is made
    std::unique_ptr<ReaderTrace> trace_ = std::make_unique<ReaderTrace>();
};

}  // namespace velmora::tool

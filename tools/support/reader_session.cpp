/*
 * Turns the connection options into reader URIs, opens each one through the reader API and
 * explains a failed open in the tool's own words. Options other than --reader are first written as
 * a URI, so OpenAll sends every choice through OpenUri. That function takes the URI apart again
 * only for messages and checks; the library gets the whole string. Connect and Reopen both hand
 * their failures to ThrowOpenFailure, which reads the fields OpenUri filled in, so these must be
 * set before Connect runs.
 */
#include "support/reader_session.h"

#include <velmora.h>

#include "support/checks.h"
#include "support/failure.h"
#include "support/hex.h"
#include "support/link_problems.h"
#include "support/trace.h"
#include "tool_features.h"
#ifdef VELMORA_TOOL_HAVE_SIM
#include "support/sim_host.h"
#endif

namespace velmora::tool {
namespace {

constexpr int kDefaultCom = 1;

// The first parameter is joined with '?', later ones with '&', so calls can be nested: "usb:0"
// with address 1 becomes "usb:0?address=1".
std::string WithQuery(std::string uri, const std::string& key, const std::string& value) {
    uri += (uri.find('?') == std::string::npos ? '?' : '&');
    return uri + key + "=" + value;
}

// Path /dev/ttyUSB0, baud 57600 and address 255 give "serial:/dev/ttyUSB0?baud=57600&address=255".
std::string SerialUri(const std::string& path, int baud, unsigned address) {
    return WithQuery(WithQuery("serial:" + path, "baud", std::to_string(baud)), "address",
                     std::to_string(address));
}

// The part of a URI before its query.
std::string BeforeQuery(const std::string& text) {
    // Without a '?' find returns npos, and substr then yields the whole text.
    return text.substr(0, text.find('?'));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::unique_ptr<ReaderSession> ReaderSession::Open(const ConnectionOptions& options) {
    if (options.readers.size() > 1) {
        throw UsageError(
            "--reader: this command works on one reader; several are for inventory --watch");
    }
    // OpenAll either throws or returns at least one session, so front() is valid.
    auto all = OpenAll(options);
    return std::move(all.front());
}

std::vector<std::unique_ptr<ReaderSession>> ReaderSession::OpenAll(
    const ConnectionOptions& options) {
    const unsigned address = CheckConnection(options);
    std::vector<std::unique_ptr<ReaderSession>> sessions;
    if (!options.readers.empty()) {
        for (const std::string& uri : options.readers) {
            // If a later URI fails, the exception destroys the vector, which closes the readers
            // already opened.
            sessions.push_back(OpenUri(uri, "--reader", options, nullptr));
        }
        return sessions;
    }
    const std::string a = std::to_string(address);
    if (options.sim) {
#ifdef VELMORA_TOOL_HAVE_SIM
        auto sim = std::make_shared<SimHost>(SimSetup{});
        const std::string pty = sim->ServePty();
        // The session shares ownership of the simulated reader, which keeps it serving after this
        // function's own pointer is gone.
        sessions.push_back(OpenUri(SerialUri(pty, options.baud, address), "", options, sim));
#else
        throw Failure("this build of velmora has no simulated reader");
#endif
    } else if (!options.tcp.empty()) {
        const TcpOption tcp = ParseTcpOption(options.tcp);
        std::string host = tcp.host;
        if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
        sessions.push_back(
            OpenUri(WithQuery("tcp://" + host + ":" + std::to_string(tcp.port), "address", a), "",
                    options, nullptr));
    } else if (options.usb) {
        sessions.push_back(OpenUri(WithQuery("usb:0", "address", a), "", options, nullptr));
    } else {
        // A com of 0 counts as not given and selects the default; an explicit port path wins over
        // either.
        const int com = options.com != 0 ? options.com : kDefaultCom;
        const std::string path = options.port.empty() ? DefaultSerialPath(com) : options.port;
        sessions.push_back(OpenUri(SerialUri(path, options.baud, address), "", options, nullptr));
    }
    return sessions;
}

std::unique_ptr<ReaderSession> ReaderSession::OpenUri(const std::string& uri,
                                                      const std::string& from,
                                                      const ConnectionOptions& options,
                                                      std::shared_ptr<SimHost> sim) {
    std::unique_ptr<ReaderSession> session(new ReaderSession);
    session->uri_ = uri;
    session->sim_ = std::move(sim);
    session->baud_ = options.baud;
    const std::string base = BeforeQuery(uri);
    if (StartsWith(uri, "serial:")) {
        session->kind_ = LinkKind::Serial;
        session->path_ = base.substr(7);
        session->where_ = session->path_ + (session->sim_ ? " (simulated reader)" : "");
    } else if (StartsWith(uri, "tcp://")) {
        session->kind_ = LinkKind::Tcp;
        const std::string authority = base.substr(6);
        // The last colon starts a port only when no ']' follows it. "[::1]:7000" gives port 7000,
        // while in "[::1]" the last colon lies inside the brackets, so the port falls back to
        // 6000.
        const auto colon = authority.rfind(':');
        const bool has_port =
            colon != std::string::npos && authority.find(']', colon) == std::string::npos;
        session->host_ = has_port ? authority.substr(0, colon) : authority;
        if (session->host_.size() > 1 && session->host_.front() == '[')
            session->host_ = session->host_.substr(1, session->host_.size() - 2);
        session->port_ = has_port ? std::atoi(authority.substr(colon + 1).c_str()) : 6000;
        session->where_ = authority;
    } else if (StartsWith(uri, "usb:")) {
        session->kind_ = LinkKind::Usb;
        session->where_ = "USB reader " + (base.size() > 4 ? base.substr(4) : std::string("0"));
    } else {
        session->kind_ = LinkKind::Serial;  // sim: the simulated reader in this process
        session->where_ = "simulated reader (" + uri + ")";
    }
    // `from` is empty for URIs built from the other options, whose baud is options.baud already.
    // For a given URI, atoi stops at the first non-digit, so "baud=115200&address=1" yields
    // 115200.
    if (!from.empty()) {
        // What the URI says wins over --baud for the messages.
        const auto baud = uri.find("baud=");
        if (baud != std::string::npos) session->baud_ = std::atoi(uri.c_str() + baud + 5);
    }
    session->requested_address_ = 0xFF;
    if (const auto at = uri.find("address="); at != std::string::npos) {
        const auto end = uri.find('&', at);
        // The value runs from behind the 8 characters of "address=" to the next '&' or the end.
        // When ParseNumber yields nothing, 0xFF stays; the field serves only the message about a
        // silent serial reader.
        const auto number = ParseNumber(
            uri.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8), 0xFF);
        if (number) session->requested_address_ = *number;
    }
    // A sim: URI leaves path_ empty and has no device to look at.
    if (session->kind_ == LinkKind::Serial && !session->path_.empty()) {
        if (const std::string problem = DeviceProblem(session->path_); !problem.empty())
            throw Failure(problem);
    }
    session->Connect();
    return session;
}

void ReaderSession::Connect() {
    // This sets the process-wide link kind, which the last opened session decides. With several
    // readers open, Took therefore sets the kind on each Call as well.
    SetLinkKind(kind_);
    velmora_error_detail detail{};
    velmora_reader* reader = nullptr;
    // Traced from the start: --trace shows the identification, and a failed open has the
    // bytes the reader sent for its message.
    const int status =
        velmora_open_traced(uri_.c_str(), OnReaderFrame, trace_.get(), &reader, &detail);
    if (status != VELMORA_SUCCESS) {
        if (status == VELMORA_ERROR_URI)
            throw UsageError(std::string("--reader: ") + detail.message);
        ThrowOpenFailure(status, detail, Call());
    }
    reader_ = reader;
}

void ReaderSession::Reopen() {
    SetLinkKind(kind_);
    const Call call;
    const int status = velmora_reconnect(reader_);
    if (status != VELMORA_SUCCESS) {
        velmora_error_detail detail{};
        velmora_last_error(reader_, &detail);
        ThrowOpenFailure(status, detail, call);
    }
}

int ReaderSession::Took(Call& call, int status) const {
    call.SetLinkKind(kind_);
    return call.Took(reader_, status);
}

std::string ReaderSession::OwnWords(const velmora_error_detail& detail) const {
    // The reader API's message names the URI first ("tcp://h:6000: the connection was
    // refused; ..."); the tool's line names the reader already.
    std::string message = detail.message;
    const std::string scheme = uri_.substr(0, uri_.find(':') + 1);
    const auto end = message.find(": ");
    if (message.rfind(scheme, 0) == 0 && end != std::string::npos) message.erase(0, end + 2);
    return message;
}

void ReaderSession::ThrowOpenFailure(int status, const velmora_error_detail& detail,
                                     const Call& call) const {
    const int result = detail.result != 0 ? detail.result : VELMORA_ERR_COMM;
    const bool exchanged = trace_->Sent();  // the link opened and a request went out
    switch (kind_) {
        case LinkKind::Serial:
            if (path_.empty()) break;  // sim:
            if (status == VELMORA_ERROR_PERMISSION || status == VELMORA_ERROR_NOT_FOUND) {
                if (const std::string problem = DeviceProblem(path_); !problem.empty())
                    throw Failure(problem);
            }
            // Nothing was sent, so baud rate and address cannot be the cause. The device's own
            // state is asked first, then busy, and the library's words come last.
            if (!exchanged) {
                if (const std::string problem = OpenProblem(path_); !problem.empty())
                    throw Failure(problem);
                if (status == VELMORA_ERROR_BUSY) {
                    throw Failure("cannot open " + path_ + " (0x30): another program may hold it",
                                  result, std::nullopt);
                }
                throw Failure("cannot open " + path_ + ": " + OwnWords(detail), result,
                              std::nullopt);
            }
            if (status == VELMORA_ERROR_NO_ANSWER) {
                ThrowNoSerialReader(path_, baud_, requested_address_, result);
            }
            break;
        case LinkKind::Tcp:
            if (!exchanged) {  // no connection: the reader API says why (name, refused, ...)
                throw Failure("cannot connect to " + where_ + ": " + OwnWords(detail) + " (0x30)",
                              result, std::nullopt);
            }
            // A peer that sent some bytes before failing is not silent and gets the general
            // message at the end.
            if (status == VELMORA_ERROR_LINK_CLOSED ||
                (status == VELMORA_ERROR_NO_ANSWER && detail.bytes_received == 0)) {
                std::string closed = status == VELMORA_ERROR_LINK_CLOSED
                                         ? "the connection was closed by the peer"
                                         : std::string();
#ifndef _WIN32
                // The library saw only silence here, so the peer is examined separately to learn
                // whether it closes the connection. If that gives no answer, `closed` stays empty,
                // which stands for an open but silent connection.
                if (closed.empty()) {
                    try {
                        closed = TcpPeerSilence(ResolveIpv4(host_), port_);
                    } catch (const Failure&) {
                        // Not an IPv4 host: say what the identification found.
                    }
                }
#endif
                ThrowSilentTcpPeer(where_, closed, result);
            }
            break;
        case LinkKind::Usb:
            ThrowNoUsbReader(exchanged);
        case LinkKind::None:
        case LinkKind::Sim:  // sim: is driven as a serial link (kind_ Serial)
            break;
    }
    // Only a sim: URI gets here with nothing sent; the other kinds have thrown by now.
    if (!exchanged) throw Failure("cannot open " + where_ + ": " + OwnWords(detail));
    // Took stores the detail in a copy, as `call` is const, and Message then reads that detail
    // instead of the frame and byte counters.
    Call failed = call;
    failed.SetLinkKind(kind_);
    const int code = failed.Took(detail, status);
    // The Failure carries `result`, not `code`, because Took may return a value of the tool's own
    // when the detail has no result.
    throw Failure("cannot open " + where_ + ": " + failed.Message(code, failed.TagError()), result,
                  std::nullopt);
}

ReaderSession::~ReaderSession() {
    // Members are destroyed after this body, so the trace object given to the library as callback
    // context, and any simulated reader, still exist while the link closes.
    velmora_close(reader_);
}

}  // namespace velmora::tool

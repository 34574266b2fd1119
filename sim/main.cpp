// velmora-sim: serves a simulated reader on a pseudo-terminal or a loopback TCP port until
// SIGINT or SIGTERM, and prints where it listens ("pty /dev/pts/7", "tcp 127.0.0.1:6000").
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"

namespace {

using namespace velmora::sim;

std::optional<std::uint8_t> ByteOption(const std::string& text) {
    try {
        std::size_t used = 0;
        const unsigned long value = std::stoul(text, &used, 0);
        if (used != text.size() || value > 0xFF) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated UHF RFID reader: serves the reader's side of the frame protocol"};
    bool use_pty = false;
    std::optional<std::uint16_t> tcp_port;
    std::string tag_file = VELMORA_SIM_TAG_FILE;
    std::string address_text = "0x00";
    int scan_time = 10;
    std::vector<std::string> faults;
    bool short_record = false;
    std::string guard_hex;
    int calibration_ms = 3000;
    std::string chatter_hex;
    app.add_flag("--pty", use_pty, "Serve on a pseudo-terminal (the default)");
    app.add_option("--tcp", tcp_port, "Serve on 127.0.0.1:PORT (0: any free port)");
    app.add_option("--tags", tag_file, "JSON tag file (empty: no tags)");
    app.add_option("--address", address_text, "Reader address (0x00-0xFE)");
    app.add_option("--scan-time", scan_time, "Inventory scan time, units of 100 ms")
        ->check(CLI::Range(0, 255));
    app.add_option("--fault", faults,
                   "Fault rule, e.g. cmd=0x21,times=2,delay=1500 or split=3:20 or "
                   "crc,recmd=0x22,status=0xFB,silent,before=AA,after=55,close,usbstall");
    app.add_flag("--short-system-record", short_record,
                 "GetSystemParameter answers with Len 47 instead of Len 50");
    app.add_option("--serial-guard", guard_hex, "The two SetSeriaNo guard bytes, hex (564D)");
    app.add_option("--calibration-ms", calibration_ms, "Duration of AutoTable / AutoOffset runs")
        ->check(CLI::Range(0, 60000));
    app.add_option("--at-chatter", chatter_hex, "Bytes sent before the AT mode answer, hex");
    CLI11_PARSE(app, argc, argv);

    ReaderOptions options;
    options.long_system_record = !short_record;
    options.calibration_run = Milliseconds(calibration_ms);
    if (!guard_hex.empty()) {
        Bytes guard;
        if (!ParseHex(guard_hex, guard) || guard.size() != 2) {
            std::cerr << "--serial-guard needs two hex bytes\n";
            return 2;
        }
        options.serial_guard = {guard[0], guard[1]};
    }
    if (!chatter_hex.empty() && !ParseHex(chatter_hex, options.at_chatter)) {
        std::cerr << "--at-chatter needs hex bytes\n";
        return 2;
    }
    const auto address = ByteOption(address_text);
    if (!address || *address == 0xFF) {
        std::cerr << "--address needs a byte value below 0xFF\n";
        return 2;
    }

    auto reader = std::make_shared<SimulatedReader>(options);
    TagField field;
    if (!tag_file.empty()) {
        std::string error;
        if (!LoadTagFile(tag_file, field, &error)) {
            std::cerr << "tag file: " << error << "\n";
            return 2;
        }
    }
    reader->WithState([&](ReaderState& state) {
        state.field = std::move(field);
        state.settings.address = *address;
        state.settings.scan_time = static_cast<std::uint8_t>(scan_time);
    });
    for (const std::string& text : faults) {
        std::string error;
        const auto rule = ParseFaultRule(text, &error);
        if (!rule) {
            std::cerr << error << "\n";
            return 2;
        }
        reader->faults().Add(*rule);
    }

    // Block the stop signals before any thread starts, then wait for one of them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::unique_ptr<posix::PtyServer> pty;
    std::unique_ptr<posix::TcpServer> tcp;
    try {
        if (tcp_port && !use_pty) {
            tcp = std::make_unique<posix::TcpServer>(reader);
            std::cout << "tcp 127.0.0.1:" << tcp->Start(*tcp_port) << std::endl;
        } else {
            pty = std::make_unique<posix::PtyServer>(reader);
            std::cout << "pty " << pty->Start() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    int received = 0;
    sigwait(&stop_signals, &received);
    if (pty) pty->Stop();
    if (tcp) tcp->Stop();
    return 0;
}

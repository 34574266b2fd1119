#include "support/sim_host.h"

#include <stdexcept>

#include "sim/fault.h"
#include "sim/posix/pty_server.h"
#include "sim/posix/tcp_server.h"
#include "sim/simulated_reader.h"
#include "sim/tag_file.h"
#include "support/failure.h"

namespace velmora::tool {

const char* SampleTagsJson() {
    return
#include "sample_tags.inc"
        ;
}

SimHost::SimHost(const SimSetup& setup)
    : reader_(std::make_shared<velmora::sim::SimulatedReader>()) {
    velmora::sim::TagField field;
    if (!setup.no_tags) {
        std::string error;
        const bool loaded = setup.tag_file.empty()
                                ? velmora::sim::ParseTagJson(SampleTagsJson(), field, &error)
                                : velmora::sim::LoadTagFile(setup.tag_file, field, &error);
        if (!loaded) throw UsageError("tag file: " + error);
    }
    reader_->WithState([&](velmora::sim::ReaderState& state) {
        state.field = std::move(field);
        state.settings.address = setup.address;
        state.settings.scan_time = setup.scan_time;
    });
    for (const std::string& text : setup.faults) {
        std::string error;
        const auto rule = velmora::sim::ParseFaultRule(text, &error);
        if (!rule) throw UsageError("--fault " + text + ": " + error);
        reader_->faults().Add(*rule);
    }
}

SimHost::~SimHost() {
    Stop();
}

std::string SimHost::ServePty() {
    pty_ = std::make_unique<velmora::sim::posix::PtyServer>(reader_);
    try {
        return pty_->Start();
    } catch (const std::exception& e) {
        throw Failure(std::string("cannot start the simulated reader on a pseudo-terminal: ") +
                      e.what());
    }
}

std::uint16_t SimHost::ServeTcp(std::uint16_t port) {
    tcp_ = std::make_unique<velmora::sim::posix::TcpServer>(reader_);
    try {
        return tcp_->Start(port);
    } catch (const std::exception& e) {
        throw Failure("cannot serve the simulated reader on TCP port " + std::to_string(port) +
                      ": " + e.what());
    }
}

void SimHost::Stop() {
    if (pty_) pty_->Stop();
    if (tcp_) tcp_->Stop();
}

}  // namespace velmora::tool

// The simulated reader in-process: requests go straight to it, its answer chunks come back
// at the times their delays say, on the calling thread (no thread of its own).
#include "reader/reader_link.h"
#include "reader/sim_options.h"

namespace velmora::reader {
namespace {

class SimReaderLink final : public ReaderLink {
  public:
    explicit SimReaderLink(std::unique_ptr<sim::EmbeddedReader> reader)
        : reader_(std::move(reader)) {}

    std::unique_ptr<ReaderLink> Reopen() override {
        return std::make_unique<SimReaderLink>(reader_->Reconnect());
    }

    LinkKind type() const noexcept override { return LinkKind::Sim; }

    int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept override {
        if (reader_->Send(bytes, count)) return 0;
        MarkLost();
        return 0x30;
    }

    long ReadChunk(std::uint8_t* bytes, std::size_t max,
                   std::uint32_t max_wait_ms) noexcept override {
        const long read = reader_->ReadChunk(bytes, max, max_wait_ms);
        if (read < 0) MarkLost();
        return read;
    }

  private:
    std::unique_ptr<sim::EmbeddedReader> reader_;
};

}  // namespace

std::unique_ptr<ReaderLink> OpenSimLink(const ReaderUri& uri, velmora_error_detail* detail) {
    std::string message;
    std::unique_ptr<sim::EmbeddedReader> reader =
        BuildSimReader(uri.simKeys, uri.address, &message);
    if (reader == nullptr) {
        DescribeKind(VELMORA_ERROR_URI, message.c_str(), detail);
        return nullptr;
    }
    return std::make_unique<SimReaderLink>(std::move(reader));
}

}  // namespace velmora::reader

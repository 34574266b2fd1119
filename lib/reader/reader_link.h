// The link one reader of the reader API talks over: its own device, socket, USB device or
// in-process simulated reader, never an entry of the C interface's link table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <velmora/reader.h>

#include "reader/error_kind.h"
#include "reader/uri.h"

namespace velmora::reader {

class ReaderLink {
  public:
    virtual ~ReaderLink() = default;

    virtual LinkKind type() const noexcept = 0;
    // The transport's send: the C interface's send result for this kind of link.
    virtual int Send(const std::uint8_t* bytes, std::uint32_t count) noexcept = 0;
    // One chunk attempt: bytes read, 0 for none, negative when the attempt failed.
    virtual long ReadChunk(std::uint8_t* bytes, std::size_t max,
                           std::uint32_t max_wait_ms) noexcept = 0;
    // Bytes every chunk attempt may bring (USB: all that waits); 0: the receive's own.
    virtual std::size_t ChunkBytes() const noexcept { return 0; }
    // Serial links: the line follows the reader to `baud`. VELMORA_ERROR_UNSUPPORTED elsewhere.
    virtual int SetBaud(std::uint32_t baud) noexcept;
    // A new link to the same device where reopening by URI would lose it (the in-process
    // simulated reader keeps its state); null: reopen by URI.
    virtual std::unique_ptr<ReaderLink> Reopen() { return nullptr; }

    // Whether the link was found closed or failed since the last ClearLost().
    bool lost() const noexcept { return lost_; }
    void ClearLost() noexcept { lost_ = false; }

  protected:
    void MarkLost() noexcept { lost_ = true; }

  private:
    bool lost_ = false;
};

// Opens the link `uri` names. Null on failure, with `detail` saying why.
std::unique_ptr<ReaderLink> OpenLink(const ReaderUri& uri, velmora_error_detail* detail);

std::unique_ptr<ReaderLink> OpenSerialLink(const ReaderUri& uri, velmora_error_detail* detail);
std::unique_ptr<ReaderLink> OpenTcpLink(const ReaderUri& uri, velmora_error_detail* detail);
std::unique_ptr<ReaderLink> OpenUsbLink(const ReaderUri& uri, velmora_error_detail* detail);
std::unique_ptr<ReaderLink> OpenSimLink(const ReaderUri& uri, velmora_error_detail* detail);

}  // namespace velmora::reader

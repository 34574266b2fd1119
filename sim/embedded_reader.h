// The simulated reader as the library embeds it for its sim: links: built from option keys,
// fed request bytes, read back as the bytes of its answers at the times they are due, on the
// calling thread (no thread of its own). The one header of the simulator the library sees:
// nothing of the reader model shows through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::sim {

class EmbeddedReader {
  public:
    using Keys = std::vector<std::pair<std::string, std::string>>;

    // The reader the option keys describe (the keys of SetSimOption, applied in order);
    // without a tags key its field holds `sample_tags_json`. Null, with the simulator's
    // message naming the key or file, when one cannot be taken.
    static std::unique_ptr<EmbeddedReader> Build(const Keys& keys,
                                                 const std::string& sample_tags_json,
                                                 std::string* error);
    ~EmbeddedReader();
    EmbeddedReader(const EmbeddedReader&) = delete;
    EmbeddedReader& operator=(const EmbeddedReader&) = delete;

    // A fresh connection to the same reader (its tags and settings as they are now).
    std::unique_ptr<EmbeddedReader> Reconnect() const;

    // A whole request: what was still due of earlier answers is dropped. False when the
    // reader closed the connection.
    bool Send(const std::uint8_t* bytes, std::size_t count);
    // At most `max` bytes of the answers, waiting at most `max_wait_ms` for the next one to
    // be due. Bytes read, 0 for none, -1 when the reader closed the connection.
    long ReadChunk(std::uint8_t* bytes, std::size_t max, std::uint32_t max_wait_ms);

  private:
    struct Connection;
    explicit EmbeddedReader(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace velmora::sim

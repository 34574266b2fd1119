// The spool's records as they come back from disk: a segment file of any bytes is recovered
// (torn or damaged records cut off or skipped) and handed out, and any bytes as one record are
// decoded or refused, never trusted.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gateway/spool/spool.h"
#include "gateway/spool/spool_record.h"

namespace {

namespace fs = std::filesystem;
using velmora::gateway::spool::Record;
using velmora::gateway::spool::Spool;
using velmora::gateway::spool::SpoolError;

const std::string& Dir() {
    static const std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "velmora-spool-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return pattern;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace spool = velmora::gateway::spool;
    if (size >= spool::kRecordHeaderBytes) {
        if (const auto header = spool::DecodeHeader(data)) {
            const std::string payload(
                reinterpret_cast<const char*>(data) + spool::kRecordHeaderBytes,
                size - spool::kRecordHeaderBytes);
            (void)spool::DecodePayload(*header, payload);
        }
    }
    const std::string dir = Dir() + "/spool";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir, ignored);
    {
        std::ofstream segment(dir + "/00000000000000000000.seg", std::ios::binary);
        segment.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        Spool recovered(dir, 1 << 20);
        Record record;
        std::uint64_t index = 0;
        while (recovered.Next(record, index)) {
        }
        recovered.Acknowledge(index + 1);
        Record more;
        more.key = "r1";
        more.bytes = "{}";
        recovered.Append(more);
    } catch (const SpoolError&) {
        // A refusal is an answer.
    }
    return 0;
}

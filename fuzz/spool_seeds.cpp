// Seeds of spool_fuzz: a segment of whole records, and one cut in the middle of its last.
#include <filesystem>
#include <fstream>

#include "gateway/spool/spool_record.h"

namespace velmora::fuzz {

void SpoolSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::string segment;
    for (std::uint64_t n = 0; n < 4; ++n) {
        gateway::spool::Record record;
        record.id = n + 1;
        record.key = "r1";
        record.sequence = n + 1;
        record.kind = "seen";
        record.time_ms = 1767225600000 + static_cast<std::int64_t>(n);
        record.bytes = R"({"id":1,"type":"seen","reader":"r1","epc":"E2000000000000000000000)" +
                       std::to_string(n) + "\"}";
        segment += gateway::spool::EncodeRecord(record, n);
    }
    std::ofstream(dir / "whole", std::ios::binary) << segment;
    std::ofstream(dir / "torn", std::ios::binary) << segment.substr(0, segment.size() - 9);
}

}  // namespace velmora::fuzz

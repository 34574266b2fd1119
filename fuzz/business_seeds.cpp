// Seeds of business_fuzz: a run of reads and ticks for the engine, a configuration of zones
// and a door, and a business event for its ObjectEvent. The first byte picks the part.
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::fuzz {

void BusinessSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::string reads(1, '\0');
    for (int step = 0; step < 24; ++step) {
        // A read at reader "a" antenna 1, then at "b" antenna 0, then a tick of 16 x 8 ms.
        reads += std::string{'\x11', '\x01', '\x00', '\xB4'};
        reads += std::string{'\x12', '\x00', '\x00', '\xC8'};
        reads += std::string{'\x00', '\x08', '\x00', '\x00'};
    }
    std::ofstream(dir / "engine", std::ios::binary) << reads;
    std::ofstream(dir / "config", std::ios::binary) << std::string(1, '\x01') + R"([business]
enter_reads = 2
[[zones]]
name = "yard"
antennas = ["a:1"]
read_point = "urn:epc:id:sgln:0614141.00777.1"
biz_location = "urn:epc:id:sgln:0614141.00777.0"
[[zones]]
name = "dock"
antennas = ["b:0"]
biz_step = "storing"
[[doors]]
name = "door1"
outside = "yard"
inside = "dock"
)";
    std::ofstream(dir / "epcis", std::ios::binary)
        << std::string(1, '\x02') +
               R"({"id":1136,"type":"door_passed","reader":"b","sequence":602,"time":"2027-01-02T15:56:08.680Z","epc":"3074257BF7194E4000001A85","uri":"urn:epc:id:sgtin:0614141.812345.6789","door":"door1","direction":"in","antenna":0,"rssi":196,"time_ms":1798905368680,"event_id":"urn:uuid:febd1980-8a6e-5b31-9d43-1f6c0f4b3a11"})";
}

}  // namespace velmora::fuzz

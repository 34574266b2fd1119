// One row per service command: what it must put on the wire, what a status-0 answer
// writes, and when the answer's address comes back. The same checks (service_table.cpp)
// run over every row of every table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "tests/support/frames.h"

namespace velmora::testing {

// Every output a service command can write, filled with a marker before the call, so
// that a test sees each byte a command writes, and each it should not have.
struct Outputs {
    std::array<std::uint8_t, 9> bytes;
    std::array<std::uint16_t, 2> words;
    std::uint32_t serial;
    std::array<std::uint8_t, 150> block;  // 148 for the adjustment block, 2 that stay marked

    bool operator==(const Outputs&) const = default;
};

Outputs Marked();

// The COM port that ScriptedSerialTest opens on its scripted reader.
inline constexpr int kScriptedPort = 3;

enum class AddressRule {
    Never,        // the address byte is only read
    AfterChecks,  // written once CRC and reCmd passed, whatever the Status
    OnSuccess,    // written on Status 0 only
};

struct ServiceCase {
    const char* name;
    std::uint8_t cmd;
    Bytes requestData;
    Bytes answerData;  // Data of the answer
    AddressRule address;
    // Calls the command on the scripted link with `address` and the outputs.
    std::function<int(unsigned char* address, Outputs& out)> call;
    // What a status-0 answer writes, applied to marked outputs.
    std::function<void(Outputs& expected)> unpacked = [](Outputs&) {};
};

inline std::ostream& operator<<(std::ostream& os, const ServiceCase& c) {
    return os << c.name;
}

// The tables: calibration and self-test, identity and module settings.
std::vector<ServiceCase> CalibrationCases();
std::vector<ServiceCase> IdentityCases();

}  // namespace velmora::testing

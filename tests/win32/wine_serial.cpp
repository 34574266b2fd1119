/*
 * Finds a role's COM number by walking the comma-separated number=role items of one environment
 * variable, read afresh on each call.
 */
#include "tests/win32/wine_serial.h"

#include <cstdlib>
#include <sstream>

namespace velmora::testing {

bool WineSerialPeerRunning() {
    return std::getenv("VELMORA_WINE_SERIAL") != nullptr;
}

int WineSerialPort(const std::string& role) {
    const char* value = std::getenv("VELMORA_WINE_SERIAL");
    if (value == nullptr) return 0;
    std::istringstream items(value);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto equals = item.find('=');
        // In "21=split" the '=' is at index 2: the text after it is compared, the text before it
        // is the number.
        if (equals != std::string::npos && item.substr(equals + 1) == role)
            return std::atoi(item.substr(0, equals).c_str());
    }
    return 0;
}

}  // namespace velmora::testing

/*
 * Builds a simulated reader from key and value pairs of text. ApplySimKey checks one pair and
 * stores it in a SimSetup, with Number and Flag doing the parsing and Wrong wording the refusals.
 * BuildSimReader applies the pairs in order, constructs the reader from the collected options, and
 * then sets its state, tags and fault rules. The first failure gives a null pointer and a message.
 */
#include "reader/sim_options.h"

#include <charconv>

#include "sim/tag_file.h"
#include "velmora_bundled_tags.h"  // generated

namespace velmora::reader {
namespace {

// Takes decimal, or hex after 0x, and writes the value on success alone. "0x1F" gives 31, and
// "010" is decimal 10.
bool Number(const std::string& text, std::uint32_t max, std::uint32_t* value) {
    std::string_view digits = text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint32_t parsed = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), parsed, base);
    // from_chars stops at the first character it cannot use, so the end test is what refuses
    // "12ab". It accepts no sign or leading space for an unsigned type, and a value beyond 32 bits
    // comes back as an error.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// Empty text counts as true, so a key with an empty value switches its option on.
bool Flag(const std::string& text, bool* value) {
    if (text == "1" || text == "true" || text == "yes" || text.empty()) {
        *value = true;
    } else if (text == "0" || text == "false" || text == "no") {
        *value = false;
    } else {
        return false;
    }
    return true;
}

// Returns false in every case so that callers can refuse in a single return statement.
bool Wrong(const std::string& key, const std::string& value, const char* expected,
           std::string* message) {
    *message = "sim: query key '" + key + "': '" + value + "' is not " + expected;
    return false;
}

}  // namespace

bool ApplySimKey(const std::string& key, const std::string& value, SimSetup* setup,
                 std::string* message) {
    std::uint32_t number = 0;
    if (key == "tags") {
        setup->tagsFile = value;
    } else if (key == "fault") {
        std::string error;
        const std::optional<sim::FaultRule> rule = sim::ParseFaultRule(value, &error);
        if (!rule) {
            *message = "sim: query key 'fault': '" + value + "': " + error;
            return false;
        }
        // Fault rules add up when the key is repeated; for the other keys the last value wins.
        setup->faults.push_back(*rule);
    } else if (key == "scan_time") {
        if (!Number(value, 255, &number)) return Wrong(key, value, "a number 0-255", message);
        setup->scanTime = static_cast<std::uint8_t>(number);
    } else if (key == "reader_address") {
        if (!Number(value, 254, &number)) return Wrong(key, value, "a number 0-254", message);
        setup->readerAddress = static_cast<std::uint8_t>(number);
    } else if (key == "short_system_record") {
        bool on = false;
        if (!Flag(value, &on)) return Wrong(key, value, "0 or 1", message);
        // The key asks for the short record while the option asks for the long one, hence the
        // negation.
        setup->options.long_system_record = !on;
    } else if (key == "serial_guard") {
        // The length test keeps leading zeros mandatory, and the added prefix makes Number read
        // hex. "1A2B" is stored as the bytes 0x1A, 0x2B.
        if (value.size() != 4 || !Number("0x" + value, 0xFFFF, &number)) {
            return Wrong(key, value, "four hex digits", message);
        }
        setup->options.serial_guard = {static_cast<std::uint8_t>(number >> 8),
                                       static_cast<std::uint8_t>(number & 0xFF)};
    } else if (key == "calibration_ms") {
        if (!Number(value, 600000, &number)) return Wrong(key, value, "milliseconds", message);
        setup->options.calibration_run = sim::Milliseconds(number);
    } else if (key == "buffer_capacity") {
        if (!Number(value, 100000, &number)) return Wrong(key, value, "a count", message);
        setup->options.buffer_capacity = number;
    } else {
        *message = "sim: query key '" + key +
                   "' is not known (known: tags, fault, scan_time, reader_address, "
                   "short_system_record, serial_guard, calibration_ms, buffer_capacity, address)";
        return false;
    }
    return true;
}

std::shared_ptr<sim::SimulatedReader> BuildSimReader(
    const std::vector<std::pair<std::string, std::string>>& keys, std::string* message) {
    SimSetup setup;
    for (const auto& [key, value] : keys) {
        if (!ApplySimKey(key, value, &setup, message)) return nullptr;
    }
    auto reader = std::make_shared<sim::SimulatedReader>(setup.options);
    std::string error;
    // There are three cases for tags: no key loads the bundled tags, an empty value loads none,
    // and anything else names a file. Scan time and address override the reader's defaults just
    // when they were given.
    const bool loaded = reader->WithState([&](sim::ReaderState& state) {
        if (setup.scanTime) state.settings.scan_time = *setup.scanTime;
        if (setup.readerAddress) state.settings.address = *setup.readerAddress;
        if (!setup.tagsFile) return sim::ParseTagJson(kBundledTags, state.field, &error);
        if (setup.tagsFile->empty()) return true;
        return sim::LoadTagFile(*setup.tagsFile, state.field, &error);
    });
    if (!loaded) {
        *message = "sim: tag file '" + setup.tagsFile.value_or("(bundled)") + "': " + error;
        return nullptr;
    }
    for (const sim::FaultRule& rule : setup.faults)
        reader->faults().Add(rule);
    return reader;
}

}  // namespace velmora::reader

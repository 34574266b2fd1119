/*
 * Turns key and value text into SimConfig fields through one static table, whose entries pair an
 * option's help data with the function that checks and stores its value. SimOptions hands out the
 * help half, SetSimOption looks a key up and runs the other half, and ParseSimQuery splits and
 * decodes a URI query and feeds it pair by pair to SetSimOption. Some options write the same
 * fields, so the order they are applied in matters. CheckSimConfig covers what no single option
 * can see and belongs after the last of them.
 */
#include "sim/sim_config.h"

#include <charconv>
#include <cstdint>
#include <functional>

#include "sim/fault.h"

namespace velmora::sim {
namespace {

bool IsIpv4(std::string_view text);

// Reads the whole text as an unsigned number, decimal or, after 0x, hex: "0x1F" gives 31. A sign,
// a space, an empty text or a value too large for the type gives nothing.
std::optional<unsigned long long> Number(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long long value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars reports success even when it stops early, so "12ab" is caught only by comparing
    // the end.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<bool> Boolean(std::string_view text) {
    if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
    if (text == "0" || text == "false" || text == "no" || text == "off") return false;
    return std::nullopt;
}

using Apply = std::function<bool(SimConfig&, std::string_view, std::string&)>;

// A whole number from `min` to `max` stored by `store`.
Apply Whole(unsigned long long min, unsigned long long max,
            const std::function<void(SimConfig&, unsigned long long)>& store) {
    // Captures by copy: `store` refers to a temporary that is gone once the table is built, while
    // the returned function lives as long as the table.
    return [=](SimConfig& config, std::string_view value, std::string& error) {
        const auto number = Number(value);
        if (!number || *number < min || *number > max) {
            error =
                "takes a whole number from " + std::to_string(min) + " to " + std::to_string(max);
            return false;
        }
        // Reached only with the range checked, which is what makes the narrowing casts in the
        // table exact: `antennas` is at most 8 before it becomes a byte.
        store(config, *number);
        return true;
    };
}

Apply Flag(const std::function<void(SimConfig&, bool)>& store) {
    return [=](SimConfig& config, std::string_view value, std::string& error) {
        const auto on = Boolean(value);
        if (!on) {
            error = "is a flag: 1 or 0 (true or false)";
            return false;
        }
        store(config, *on);
        return true;
    };
}

// Accepts any text. The view may point into a short-lived string (ParseSimQuery passes one local
// to its loop), so `store` must copy what it keeps.
Apply Text(const std::function<void(SimConfig&, std::string_view)>& store) {
    return [=](SimConfig& config, std::string_view value, std::string&) {
        store(config, value);
        return true;
    };
}

// `exactly` is the byte count required; 0 leaves the count open. A `store` may index up to that
// count unchecked, as `serial-guard` does with b[0] and b[1].
Apply HexBytes(std::size_t exactly, const std::function<void(SimConfig&, const Bytes&)>& store) {
    return [=](SimConfig& config, std::string_view value, std::string& error) {
        Bytes bytes;
        if (!ParseHex(value, bytes) || (exactly && bytes.size() != exactly)) {
            error = exactly ? "takes " + std::to_string(exactly) + " hex bytes" : "takes hex bytes";
            return false;
        }
        store(config, bytes);
        return true;
    };
}

struct Entry {
    SimOptionInfo info;
    Apply apply;
};

// Built on the first call and constant afterwards. The order of the entries counts for more than
// the help text: SimConfigFrom applies the given options in this order, whatever their place on
// the command line, so `no-tags` wins there over a `tags` file.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {{"tcp", SimOptionKind::kValue, "PORT",
          "Serve on TCP port PORT (1024-65535; 0: any free port); several readers on PORT, "
          "PORT+1, ..."},
         [](SimConfig& c, std::string_view v, std::string& error) {
             const auto port = Number(v);
             if (!port || (*port != 0 && (*port < kMinTcpPort || *port > kMaxTcpPort))) {
                 error = "takes a port from 1024 to 65535, or 0 for any free port";
                 return false;
             }
             c.tcp = static_cast<std::uint16_t>(*port);
             return true;
         }},
        {{"pty", SimOptionKind::kFlag, "", "Serve on pseudo-terminals (the default)"},
         Flag([](SimConfig& c, bool on) {
             // Switching it on drops a port set earlier; `pty=0` changes nothing, as there is no
             // port to fall back on.
             if (on) c.tcp.reset();
         })},
        {{"listen", SimOptionKind::kValue, "ADDR",
          "The IPv4 address TCP listens on (default 127.0.0.1; 0.0.0.0: every interface)"},
         [](SimConfig& c, std::string_view v, std::string& error) {
             if (!IsIpv4(v)) {
                 error = "takes a dotted IPv4 address such as 127.0.0.1";
                 return false;
             }
             c.listen = std::string(v);
             return true;
         }},
        {{"readers", SimOptionKind::kValue, "N",
          "Serve N independent readers (1-64), each on its own pty or port"},
         Whole(1, kMaxReaders, [](SimConfig& c, unsigned long long n) { c.readers = n; })},
        {{"tags", SimOptionKind::kValue, "FILE",
          "JSON tag file (default: the sample tags); an empty name: no tags"},
         Text([](SimConfig& c, std::string_view v) {
             c.tags = std::string(v);
             // Assigned both ways, so naming a file also cancels an earlier `no-tags` in a URI.
             c.no_tags = v.empty();
         })},
        {{"no-tags", SimOptionKind::kFlag, "", "Start with an empty field"},
         Flag([](SimConfig& c, bool on) { c.no_tags = on; })},
        {{"scenario", SimOptionKind::kValue, "FILE|NAME",
          "JSON scenario: tags that come and go (turns --realistic on); a name without '/' or "
          "'.' is a built-in one (dock_door, door)"},
         Text([](SimConfig& c, std::string_view v) {
             c.scenario = std::string(v);
             // An empty name leaves the timing as it was. `realistic` writes the same two fields,
             // so in a URI the later pair wins: `scenario=door&realistic=0` ends with both off,
             // the reverse order with both on.
             if (!v.empty()) c.reader.timed_inventory = c.reader.wire_speed = true;
         })},
        {{"seed", SimOptionKind::kValue, "N",
          "Seed of the scenario's noise and read chances (default: the scenario's, else 1)"},
         Whole(0, UINT64_MAX,
               [](SimConfig& c, unsigned long long n) {
                   c.reader.seed = n;
                   // Kept apart from the value, since a chosen seed that equals the default could
                   // not be told from no seed at all.
                   c.seed_given = true;
               })},
        {{"realistic", SimOptionKind::kFlag, "",
          "Behave like a reader in a field: wire speed, inventory timing, antenna by antenna"},
         Flag([](SimConfig& c, bool on) { c.reader.timed_inventory = c.reader.wire_speed = on; })},
        {{"wire-baud", SimOptionKind::kValue, "N",
          "Pace TCP and USB at N baud, 8N1 (300-4000000); a pty follows the rate the host set"},
         Whole(300, 4000000,
               [](SimConfig& c, unsigned long long n) {
                   // Naming a rate turns pacing on by itself, even after `realistic=0`; the
                   // inventory timing is left alone.
                   c.reader.wire_speed = true;
                   c.reader.wire_baud = static_cast<unsigned>(n);
               })},
        {{"antennas", SimOptionKind::kValue, "N", "Antennas the reader has (1-8, default 8)"},
         Whole(1, 8,
               [](SimConfig& c, unsigned long long n) {
                   c.reader.antennas = static_cast<std::uint8_t>(n);
               })},
        {{"address", SimOptionKind::kValue, "A", "The reader's address (0-0xFE, default 0)"},
         Whole(
             0, 0xFE,
             [](SimConfig& c, unsigned long long n) { c.address = static_cast<std::uint8_t>(n); })},
        {{"scan-time", SimOptionKind::kValue, "N",
          "Inventory scan time, units of 100 ms (0-255, default 10)"},
         Whole(0, 255,
               [](SimConfig& c, unsigned long long n) {
                   c.scan_time = static_cast<std::uint8_t>(n);
               })},
        {{"fault", SimOptionKind::kRepeated, "RULE",
          "Spoil answers, e.g. cmd=0x21,times=1,silent (repeatable; sim/README.md)"},
         [](SimConfig& c, std::string_view v, std::string& error) {
             // The parsed rule is not kept: this call only refuses a bad one early. The config
             // stores the text, and repeated options add up in the order given.
             if (!ParseFaultRule(v, &error)) return false;
             c.faults.emplace_back(v);
             return true;
         }},
        {{"short-system-record", SimOptionKind::kFlag, "",
          "GetSystemParameter answers with Len 47 instead of Len 50"},
         Flag([](SimConfig& c, bool on) { c.reader.long_system_record = !on; })},
        {{"serial-guard", SimOptionKind::kValue, "HEX",
          "The two SetSeriaNo guard bytes (default 564D)"},
         HexBytes(2,
                  [](SimConfig& c, const Bytes& b) {
                      c.reader.serial_guard = {b[0], b[1]};
                  })},
        {{"calibration-ms", SimOptionKind::kValue, "MS",
          "How long AutoTable and AutoOffset runs take (0-60000, default 3000)"},
         Whole(0, 60000,
               [](SimConfig& c, unsigned long long n) {
                   c.reader.calibration_run = Milliseconds(n);
               })},
        {{"at-chatter", SimOptionKind::kValue, "HEX", "Bytes sent before the AT mode answer"},
         HexBytes(0, [](SimConfig& c, const Bytes& b) { c.reader.at_chatter = b; })},
    };
    return entries;
}

// Brings the spellings of a key together: "--scan_time" and "scan-time" both become "scan-time".
// Dashes are stripped before underscores are turned, so "_tcp" becomes "-tcp" and matches no
// option.
std::string Normalised(std::string_view key) {
    std::string name(key);
    while (name.rfind('-', 0) == 0)
        name.erase(0, 1);
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

// %XX escapes of a URI query decoded (a '+' stays a '+': file names may hold one).
std::string Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present: "%41" at i = 0 passes with 2 < 3 and gives 'A'. A cut-off
        // "%4" at the end, or one with non-hex characters, is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            if (const auto hex = Number("0x" + std::string(text.substr(i + 1, 2)))) {
                out.push_back(static_cast<char>(*hex));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// A dotted-decimal IPv4 address: four numbers 0-255 without leading zeros.
bool IsIpv4(std::string_view text) {
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const std::string_view number = text.substr(0, dot);
        // Parts 0 to 2 need a dot behind them and part 3 must have none, so "1.2.3" fails at part
        // 2 and "1.2.3.4.5" at part 3.
        if ((part < 3) == (dot == std::string_view::npos)) return false;
        const auto value = Number(number);
        // Number also reads hex and leading zeros, so "0x1" and "01" have to be refused here; a
        // plain "0" passes.
        if (!value || *value > 255 || number.size() > 3 || number.rfind("0x", 0) == 0 ||
            (number.size() > 1 && number[0] == '0')) {
            return false;
        }
        text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    }
    return true;
}

}  // namespace

const std::vector<SimOptionInfo>& SimOptions() {
    static const std::vector<SimOptionInfo> infos = [] {
        std::vector<SimOptionInfo> list;
        for (const Entry& entry : Entries())
            list.push_back(entry.info);
        return list;
    }();
    return infos;
}

// The table's functions check before they store, so a refused value leaves `config` unchanged. A
// message reads, for example, "--antennas 9: takes a whole number from 1 to 8".
bool SetSimOption(SimConfig& config, std::string_view key, std::string_view value,
                  std::string* error) {
    const std::string name = Normalised(key);
    for (const Entry& entry : Entries()) {
        if (name != entry.info.key) continue;
        std::string why;
        if (entry.apply(config, value, why)) return true;
        if (error) {
            *error = "--" + name + " " + std::string(value) + ": " + why;
        }
        return false;
    }
    if (error) *error = "unknown option \"" + std::string(key) + "\"";
    return false;
}

// Stops at the first option refused; the ones before it stay applied, so `config` is half filled
// after a false.
bool ParseSimQuery(std::string_view query, SimConfig& config, std::string* error) {
    if (query.rfind("sim:", 0) == 0) query.remove_prefix(4);
    if (!query.empty() && query.front() == '?') query.remove_prefix(1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        // Pairs are cut before decoding, so an escaped "%26" in a file name stays in the value
        // instead of starting a new pair.
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        // The first '=' separates, so `fault=cmd=0x21,times=1` keeps its inner ones. A bare key
        // means "1", while `tags=` passes an empty value.
        const std::size_t eq = pair.find('=');
        const std::string key = Decoded(pair.substr(0, eq));
        const std::string value =
            eq == std::string_view::npos ? std::string("1") : Decoded(pair.substr(eq + 1));
        if (!SetSimOption(config, key, value, error)) return false;
    }
    return true;
}

bool CheckSimConfig(const SimConfig& config, std::string* error) {
    // Readers take consecutive ports, the last being tcp + readers - 1: from 65530, 6 readers end
    // at 65535 and pass, 7 would need 65536. Port 0 names no fixed range, so there is nothing to
    // check.
    if (config.tcp && *config.tcp != 0 && *config.tcp + config.readers - 1 > kMaxTcpPort) {
        if (error) {
            *error = "--readers " + std::to_string(config.readers) + " from port " +
                     std::to_string(*config.tcp) + " would pass port 65535";
        }
        return false;
    }
    return true;
}

}  // namespace velmora::sim

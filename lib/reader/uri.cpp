/*
 * Turns a reader URI into a ReaderUri, or into one line of text that names the wrong part.
 * ParseReaderUri cuts the text into scheme, rest and query, lets the scheme's branch check the
 * rest, and hands the query to ParseQuery last, because the keys allowed there depend on the
 * scheme already stored. Failures leave through Fail, whose false result travels straight up to
 * the caller. Percent escapes are decoded after the text has been split, so an escaped separator
 * stays part of its value.
 */
#include "reader/uri.h"

#include <charconv>
#include <initializer_list>

namespace velmora::reader {
namespace {

constexpr std::string_view kSchemes = "serial:, tcp://, usb: or sim:";

// Joins the pieces of a message (GCC 12 warns wrongly about chains of std::string +).
std::string Cat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces)
        text.append(piece);
    return text;
}

// Returns false in every case, so a caller can set the message and leave in one statement.
// `message` may be null when no text is wanted.
bool Fail(std::string* message, std::string text) {
    if (message != nullptr) *message = std::move(text);
    return false;
}

// A whole decimal number, or hexadecimal with 0x.
bool ParseNumber(std::string_view text, std::uint32_t max, std::uint32_t* value) {
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal, stops at the 'x' and is
    // refused. "0x10" gives 16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty()) return false;
    std::uint32_t parsed = 0;
    // from_chars takes no leading space or plus sign, and no minus for an unsigned type. The check
    // of `end` refuses trailing text such as "12a", and a value past 32 bits comes back as an
    // error instead of wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, base);
    if (error != std::errc{} || end != text.data() + text.size() || parsed > max) return false;
    *value = parsed;
    return true;
}

// The value 0-15 of a hexadecimal digit in either case, or -1, which Unescape takes as a broken
// escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; false for a broken escape.
bool Unescape(std::string_view text, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out->push_back(text[i]);
            continue;
        }
        // The bounds are tested before the characters are read, so a text ending in "%" or "%4"
        // gives -1 here instead of reading past the end. For "%2F" the digits are 2 and 15, and 2
        // * 16 + 15 = 47 is '/'.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
        // Passes the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return true;
}

// Needs uri->scheme to be set. Items are split at '&' and '=' before they are decoded, so %26
// inside a value does not end it. Empty items, as in "a=1&&b=2", are passed over, and a repeated
// address or baud takes the last value.
bool ParseQuery(std::string_view query, ReaderUri* uri, std::string* message) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (item.empty()) continue;
        // Only the first '=' divides, so "fault=cmd=0x21,silent" gives the key "fault" and the
        // value "cmd=0x21,silent". An item without '=' is a key with an empty value.
        const std::size_t eq = item.find('=');
        std::string key;
        std::string value;
        if (!Unescape(item.substr(0, eq), &key) ||
            !Unescape(eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1),
                      &value)) {
            return Fail(message, Cat({"query item '", item, "': a broken %XX escape"}));
        }
        // Tested before the scheme, so a simulator's address lands in uri->address and not in
        // simKeys.
        if (key == "address") {
            std::uint32_t address = 0;
            if (!ParseNumber(value, 255, &address)) {
                return Fail(message, Cat({"query key 'address': '", value,
                                          "' is not a number 0-255 (0xFF: any reader)"}));
            }
            uri->address = static_cast<std::uint8_t>(address);
        } else if (key == "baud" && uri->scheme == Scheme::Serial) {
            std::uint32_t baud = 0;
            if (!ParseNumber(value, 0xFFFFFFFFu, &baud) || BaudIndexOf(baud) < 0) {
                return Fail(message, Cat({"query key 'baud': '", value,
                                          "' is not one of 9600 19200 38400 57600 115200"}));
            }
            uri->baud = baud;
        } else if (uri->scheme == Scheme::Sim) {
            if (key.empty()) return Fail(message, Cat({"query item '", item, "': no key"}));
            // Repeated keys are kept, in the order written.
            uri->simKeys.emplace_back(std::move(key), std::move(value));
        } else {
            const std::string known = uri->scheme == Scheme::Serial ? "baud, address" : "address";
            return Fail(message,
                        Cat({"query key '", key, "' is not known here (known: ", known, ")"}));
        }
    }
    return true;
}

bool ParseTcp(std::string_view rest, ReaderUri* uri, std::string* message) {
    if (rest.empty()) return Fail(message, "tcp://: the host is missing (tcp://HOST:PORT)");
    std::string_view host;
    std::string_view after;
    if (rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return Fail(message, Cat({"host '", rest, "': the IPv6 address has no ']'"}));
        }
        host = rest.substr(1, close - 1);
        after = rest.substr(close + 1);
        // Compares the first character that is not allowed with the place of the '%', so a zone
        // may hold other characters. In fe80::1%eth0 the 't' is at 9 and the '%' at 7, which
        // passes; in "foo" the 'o' at 1 comes before npos, which is refused. With neither present
        // both are npos and the address passes.
        if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.%") < host.find('%')) {
            return Fail(message, Cat({"host '[", host, "]' is not an IPv6 address"}));
        }
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        after = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
        if (host.empty()) return Fail(message, "tcp://: the host is missing (tcp://HOST:PORT)");
        // A second colon means an IPv6 address without brackets, where the end of the host cannot
        // be told from the port.
        if (after.find(':', 1) != std::string_view::npos) {
            return Fail(message, Cat({"host '", rest,
                                      "': an IPv6 address goes in brackets (tcp://[::1]:6000)"}));
        }
        for (const char c : host) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
            if (!ok) {
                return Fail(message, Cat({"host '", host,
                                          "' is not a host name or address (an IPv6 address "
                                          "goes in brackets: tcp://[::1]:6000)"}));
            }
        }
    }
    uri->host = std::string(host);
    // The zone of an IPv6 address may come escaped as URIs write it: [fe80::1%25eth0].
    if (const std::size_t zone = uri->host.find("%25"); zone != std::string::npos) {
        // Removes just the "25", so fe80::1%25eth0 becomes fe80::1%eth0, the same as the unescaped
        // spelling.
        uri->host.erase(zone + 1, 2);
    }
    // Without a port the default from ReaderUri stays; a colon with nothing behind it is refused.
    if (!after.empty()) {
        if (after.front() != ':') {
            return Fail(message, Cat({"after the host: '", after, "' (expected :PORT)"}));
        }
        std::uint32_t port = 0;
        const std::string_view digits = after.substr(1);
        // The digit check comes first because ParseNumber alone would take a port such as 0x1770.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
            !ParseNumber(digits, 65535, &port) || port == 0) {
            return Fail(message, Cat({"port '", digits, "' is not a number 1-65535"}));
        }
        uri->port = static_cast<std::uint16_t>(port);
    }
    return true;
}

}  // namespace

// The indices are not consecutive: 38400 is 2 and 57600 is 5, so an index cannot be worked out
// from a rate's place in the list.
int BaudIndexOf(std::uint32_t baud) noexcept {
    switch (baud) {
        case 9600:
            return 0;
        case 19200:
            return 1;
        case 38400:
            return 2;
        case 57600:
            return 5;
        case 115200:
            return 6;
        default:
            return -1;
    }
}

// Resets `*uri` first, so nothing from an earlier parse survives. After a failure it may be partly
// filled; use it only when the result is true.
bool ParseReaderUri(std::string_view text, ReaderUri* uri, std::string* message) {
    *uri = ReaderUri{};
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return Fail(message, Cat({"'", text, "' has no scheme (use ", kSchemes, ")"}));
    }
    const std::string_view scheme = text.substr(0, colon);
    std::string_view rest = text.substr(colon + 1);
    const std::size_t question = rest.find('?');
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
    // The query is cut off at the first '?' before any scheme looks at the rest, so a device path
    // that contains one must write it as %3F.
    rest = rest.substr(0, question);

    if (scheme == "serial") {
        uri->scheme = Scheme::Serial;
        if (rest.starts_with("//")) rest.remove_prefix(2);
        if (rest.empty()) {
            return Fail(message,
                        "serial: the device is missing (serial:/dev/ttyUSB0, serial:COM3)");
        }
        if (!Unescape(rest, &uri->path)) {
            return Fail(message, Cat({"device '", rest, "': a broken %XX escape"}));
        }
    } else if (scheme == "tcp") {
        uri->scheme = Scheme::Tcp;
        if (!rest.starts_with("//")) {
            return Fail(message, "tcp: the host must follow '//' (tcp://HOST:PORT)");
        }
        // The search starts behind the leading "//". A lone trailing slash is accepted and
        // dropped; a longer path is an error.
        if (const std::size_t slash = rest.find('/', 2); slash != std::string_view::npos) {
            if (rest.substr(slash) != "/") {
                return Fail(message,
                            Cat({"path '", rest.substr(slash), "': a tcp:// URI has none"}));
            }
            rest = rest.substr(0, slash);
        }
        if (!ParseTcp(rest.substr(2), uri, message)) return false;
    } else if (scheme == "usb") {
        uri->scheme = Scheme::Usb;
        std::uint32_t index = 0;
        // A plain "usb:" means the first reader, the same as "usb:0".
        if (rest.empty()) rest = "0";
        if (rest.find_first_not_of("0123456789") != std::string_view::npos ||
            !ParseNumber(rest, 255, &index)) {
            return Fail(message, Cat({"usb: device index '", rest,
                                      "' is not a number 0-255 (usb:0 is the first reader)"}));
        }
        uri->usbIndex = static_cast<int>(index);
    } else if (scheme == "sim") {
        uri->scheme = Scheme::Sim;
        if (!rest.empty() && rest != "//") {
            return Fail(message,
                        Cat({"sim: '", rest,
                             "' is not expected (options go in the query: sim:?tags=FILE)"}));
        }
    } else {
        return Fail(message, Cat({"scheme '", scheme, "' is not known (use ", kSchemes, ")"}));
    }
    return ParseQuery(query, uri, message);
}

}  // namespace velmora::reader

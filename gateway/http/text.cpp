/*
 * Turns raw request bytes into values the server can compare, look up or print. The functions keep
 * no state. TrimSpace returns a view into its argument, so that text must outlive the result,
 * while the decoding and cleaning functions build new strings. ParseQuery splits first and decodes
 * each part with PercentDecode, which yields raw bytes, so decoded text may still be invalid UTF-8
 * until ValidUtf8 has gone over it.
 */
#include "gateway/http/text.h"

namespace velmora::gateway::http {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string_view TrimSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string PercentDecode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: for a final "%4", i + 2 equals the size and the
        // '%' is copied as it is. "%41" gives 4 * 16 + 1 = 65, an 'A'.
        if (c == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plus_is_space && c == '+' ? ' ' : c;
    }
    return out;
}

std::multimap<std::string, std::string> ParseQuery(std::string_view query) {
    std::multimap<std::string, std::string> params;
    while (!query.empty()) {
        // Splitting comes before decoding, so an escaped "%26" stays inside its value. After the
        // last '&', npos is cut to the size and the whole rest is taken.
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        if (pair.empty()) continue;
        // Only the first '=' separates: "a=b=c" gives "a" the value "b=c".
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            params.emplace(PercentDecode(pair, true), std::string());
        } else {
            params.emplace(PercentDecode(pair.substr(0, equals), true),
                           PercentDecode(pair.substr(equals + 1), true));
        }
    }
    return params;
}

std::string ValidUtf8(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += text[i++];
            continue;
        }
        // The length the lead byte announces and the range its first continuation byte
        // must fall in (which rules out overlong forms, surrogates and code points past
        // U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        }
        // Counts the bytes that fit, the lead included. For E2 82 41 it stops at 2, so one U+FFFD
        // stands for E2 82 and the loop goes on at 41, an 'A'. A stray 80 leaves it at 0, and one
        // byte is skipped so that the loop moves on.
        std::size_t good = 0;
        if (length > 0) {
            good = 1;
            while (good < length && i + good < text.size()) {
                const auto next = static_cast<unsigned char>(text[i + good]);
                const unsigned char min = good == 1 ? low : 0x80;
                const unsigned char max = good == 1 ? high : 0xBF;
                if (next < min || next > max) break;
                ++good;
            }
        }
        if (length > 0 && good == length) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += kReplacement;  // the longest bad prefix stands for one replacement
            i += good > 0 ? good : 1;
        }
    }
    return out;
}

// `max_length` counts input bytes; an escaped one takes four characters, so 200 bytes can give 800
// and the dots. The backslash is escaped too, so that input cannot imitate an escape.
std::string Printable(std::string_view text, std::size_t max_length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text.substr(0, max_length)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
    }
    if (text.size() > max_length) out += "...";
    return out;
}

}  // namespace velmora::gateway::http

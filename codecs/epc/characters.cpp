/*
 * Decides which characters an identity's string fields may hold and turns such strings into URI
 * text. Allowed is the test that decoding and encoding share. The two append functions scan a
 * value once and add the stretches between escaped characters whole, so order and length of the
 * plain text are kept.
 */
#include "characters.h"

namespace velmora::epc {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool Gs1Character(char c) {
    if (IsDigit(c) || IsUpper(c) || IsLower(c)) return true;
    switch (c) {
        case '!':
        case '"':
        case '%':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '.':
        case '/':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '?':
        case '_':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Allowed(CharacterSet set, char c, bool first) {
    switch (set) {
        case CharacterSet::Gs1:
            return Gs1Character(c);
        case CharacterSet::Cpi:
            return IsDigit(c) || IsUpper(c) || c == '#' || c == '-' || c == '/';
        case CharacterSet::Adi:
            return IsDigit(c) || IsUpper(c) || c == '-' || c == '/';
        case CharacterSet::AdiSerial:
            return IsDigit(c) || IsUpper(c) || c == '-' || c == '/' || (first && c == '#');
    }
    // Reached only by a value outside the enumeration, which is allowed nothing.
    return false;
}

bool MustEscape(CharacterSet set, char c) {
    if (set == CharacterSet::Gs1) {
        return c == '"' || c == '%' || c == '&' || c == '/' || c == '<' || c == '>' || c == '?';
    }
    // Serves the three 6-bit sets, where '#' and '/' are the characters to escape.
    return c == '#' || c == '/';
}

void AppendEscaped(Text& out, CharacterSet set, std::string_view value) {
    // The runs between escaped characters are appended whole.
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!MustEscape(set, value[i])) continue;
        out.Append(value.substr(run, i - run));
        out.Append('%');
        out.AppendHexByte(static_cast<unsigned char>(value[i]));
        // With "A#1" in Cpi, "A" and "%23" are out by now and run is 2, so the last append adds
        // "1".
        run = i + 1;
    }
    out.Append(value.substr(run));
}

void AppendPercentEncoded(Text& out, std::string_view value) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (IsDigit(c) || IsUpper(c) || IsLower(c) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            continue;
        }
        out.Append(value.substr(run, i - run));
        out.Append('%');
        // The cast keeps a byte above 0x7F from becoming negative where char is signed.
        out.AppendHexByte(static_cast<unsigned char>(c));
        run = i + 1;
    }
    out.Append(value.substr(run));
}

}  // namespace velmora::epc

#include "characters.h"

namespace velmora::epc {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

bool Gs1Character(char c) {
    if (IsDigit(c) || IsUpper(c) || IsLower(c)) return true;
    switch (c) {
        case '!': case '"': case '%': case '&': case '\'': case '(': case ')': case '*':
        case '+': case ',': case '-': case '.': case '/': case ':': case ';': case '<':
        case '=': case '>': case '?': case '_':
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
    return false;
}

bool MustEscape(CharacterSet set, char c) {
    if (set == CharacterSet::Gs1) {
        return c == '"' || c == '%' || c == '&' || c == '/' || c == '<' || c == '>' || c == '?';
    }
    return c == '#' || c == '/';
}

void AppendEscaped(Text& out, CharacterSet set, std::string_view value) {
    for (char c : value) {
        if (MustEscape(set, c)) {
            out.Append('%');
            out.AppendHexByte(static_cast<unsigned char>(c));
        } else {
            out.Append(c);
        }
    }
}

void AppendPercentEncoded(Text& out, std::string_view value) {
    for (char c : value) {
        if (IsDigit(c) || IsUpper(c) || IsLower(c) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out.Append(c);
        } else {
            out.Append('%');
            out.AppendHexByte(static_cast<unsigned char>(c));
        }
    }
}

}  // namespace velmora::epc

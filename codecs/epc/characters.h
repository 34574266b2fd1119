// The character sets the schemes allow, and how their characters are written in a URI.
#pragma once

#include <string_view>

#include "text.h"

namespace velmora::epc {

enum class CharacterSet : unsigned char {
    Gs1,       // the 82 characters of GS1 alphanumeric keys (7 bits each)
    Cpi,       // digits, upper case letters, '#', '-' and '/' (6 bits each)
    Adi,       // digits, upper case letters, '-' and '/' (6 bits each)
    AdiSerial  // as Adi, and '#' as the first character
};

// Whether `c` is in the set (`first`: at the first position of the string).
bool Allowed(CharacterSet set, char c, bool first);
// Whether a URI must write `c` as %HH.
bool MustEscape(CharacterSet set, char c);
// Appends `value` to a URI, with the characters that must be escaped as %HH.
void AppendEscaped(Text& out, CharacterSet set, std::string_view value);
// Appends `value` to a GS1 Digital Link path: every character but letters, digits and "-._~"
// as %HH.
void AppendPercentEncoded(Text& out, std::string_view value);

}  // namespace velmora::epc

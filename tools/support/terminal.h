// What the tool's output goes to: a terminal gets live tables, spinners and (unless NO_COLOR
// is set or TERM is dumb) colour; a pipe or file gets plain lines.
#pragma once

#include <string>
#include <string_view>

namespace velmora::tool {

bool StdoutIsTerminal();
bool StderrIsTerminal();
bool StdinIsTerminal();
// Colour on stdout (fd 1) or stderr (fd 2).
bool Colour(int fd);
// Rows of the terminal on stdout; 24 when unknown.
int TerminalRows();

enum class Tone { kBold, kGood, kBad, kDim };
// `text` in the tone when colour is on for `fd`, else as it is.
std::string Paint(int fd, Tone tone, std::string_view text);

}  // namespace velmora::tool

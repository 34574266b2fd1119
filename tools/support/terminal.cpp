#include "support/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace velmora::tool {

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool Colour(int fd) {
    const char* no_colour = std::getenv("NO_COLOR");
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    return isatty(fd) == 1;
}

int TerminalRows() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
    return 24;
}

std::string Paint(int fd, Tone tone, std::string_view text) {
    if (!Colour(fd)) return std::string(text);
    const char* start = "";
    switch (tone) {
        case Tone::kBold:
            start = "\033[1m";
            break;
        case Tone::kGood:
            start = "\033[32m";
            break;
        case Tone::kBad:
            start = "\033[31m";
            break;
        case Tone::kDim:
            start = "\033[2m";
            break;
    }
    return start + std::string(text) + "\033[0m";
}

}  // namespace velmora::tool

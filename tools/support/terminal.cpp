/*
 * Answers what the standard streams are attached to and wraps text in colour escapes where they
 * will be shown. Paint asks Colour on every call, and Colour combines the environment, the
 * terminal test and the console's abilities, so callers can pass any text without checking first.
 * Redirected output stays free of escapes.
 */
#include "support/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define isatty _isatty
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>

namespace velmora::tool {
namespace {

#ifdef _WIN32
// A Windows console shows colour escapes only with virtual-terminal processing on.
bool ConsoleTakesEscapes(int fd) {
    const HANDLE console = GetStdHandle(fd == STDERR_FILENO ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) return false;
    // Processing already on is enough; otherwise this call switches it on and leaves it on for the
    // console.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
#else
bool ConsoleTakesEscapes(int) {
    return true;
}
#endif

}  // namespace

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}
bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}
bool StdinIsTerminal() {
    return isatty(0) == 1;
}

bool Colour(int fd) {
    const char* no_colour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset.
    if (no_colour != nullptr && no_colour[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    // The terminal test comes first, so a redirected stream never gets as far as changing a
    // console mode.
    return isatty(fd) == 1 && ConsoleTakesEscapes(fd);
}

int TerminalRows() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        // Both edges are inclusive: top 10 and bottom 39 make 30 rows.
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (rows > 0) return rows;
    }
#else
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
#endif
    // Used when the query fails, as with redirected output, or reports no rows.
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

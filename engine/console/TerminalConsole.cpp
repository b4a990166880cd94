#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/Console.h"

namespace tkx {

namespace {
// The terminal settings to restore at exit; one terminal per process.
struct SavedTerminal {
    bool saved = false;
    termios settings{};
};
SavedTerminal& Saved() {
    static SavedTerminal saved;
    return saved;
}
}  // namespace

TerminalConsole::TerminalConsole(volatile std::sig_atomic_t* closedFlag) : closedFlag_(closedFlag) {
    terminal_ = isatty(STDOUT_FILENO) != 0;
    // Keys are polled without waiting for a line end: turn off canonical mode and echo.
    if (isatty(STDIN_FILENO) != 0) {
        SavedTerminal& saved = Saved();
        if (tcgetattr(STDIN_FILENO, &saved.settings) == 0) {
            termios raw = saved.settings;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
                saved.saved = true;
                keyboard_ = true;
            }
        }
    }
}

TerminalConsole::~TerminalConsole() {
    std::fflush(stdout);
    SavedTerminal& saved = Saved();
    if (saved.saved) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved.settings);
        saved.saved = false;
    }
}

void TerminalConsole::Print(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() || closedFlag_ == nullptr) return;
    // A reader that went away (EPIPE) or a terminal that closed (EIO): nobody reads the progress.
    if (errno == EPIPE || errno == EIO) *closedFlag_ = 1;
}

void TerminalConsole::ClearScreen() {
    if (terminal_) std::fputs("\x1b[2J\x1b[H", stdout);
}

void TerminalConsole::MoveTo(int row, int column) {
    if (terminal_) std::printf("\x1b[%d;%dH", row, column);
}

int TerminalConsole::KeyPressed() {
    if (!keyboard_) return 0;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) return 0;
    unsigned char key = 0;
    return read(STDIN_FILENO, &key, 1) == 1 ? key : 0;
}

}  // namespace tkx

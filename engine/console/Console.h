#pragma once
// The engine's text console: progress and diagnostics only. On a terminal the cursor can be
// placed; elsewhere the output is plain lines. Tests use RecordingConsole.

#include <csignal>
#include <string>
#include <string_view>

namespace tkx {

/// The key code of Escape, which stops a run.
inline constexpr int kEscapeKey = 27;

class Console {
public:
    virtual ~Console() = default;
    /// Writes the text as it stands (callers add "\n").
    virtual void Print(std::string_view text) = 0;
    /// Clears the screen (a no-op when output is not a terminal).
    virtual void ClearScreen() = 0;
    /// Puts the cursor at a 1-based row and column (a no-op when output is not a terminal).
    virtual void MoveTo(int row, int column) = 0;
    /// The code of a key pressed since the last call, or 0 when none was (never blocks).
    virtual int KeyPressed() = 0;
    /// True when cursor positioning works, so that per-iteration displays are worth drawing.
    virtual bool IsTerminal() const = 0;

    /// Writes the text followed by a line end.
    void PrintLine(std::string_view text) {
        Print(text);
        Print("\n");
    }
};

/// The process's standard output; ANSI cursor control and a key poll when it is a terminal.
class TerminalConsole final : public Console {
public:
    /// closedFlag, when given, is set to 1 once output can no longer be written (its pipe closed,
    /// its terminal gone), so that the run ends in order.
    explicit TerminalConsole(volatile std::sig_atomic_t* closedFlag = nullptr);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void Print(std::string_view text) override;
    void ClearScreen() override;
    void MoveTo(int row, int column) override;
    int KeyPressed() override;
    bool IsTerminal() const override { return terminal_; }

private:
    bool terminal_ = false;
    bool keyboard_ = false;
    volatile std::sig_atomic_t* closedFlag_ = nullptr;
};

/// Keeps everything printed, for tests; keys can be queued.
class RecordingConsole final : public Console {
public:
    void Print(std::string_view text) override { text_ += text; }
    void ClearScreen() override { text_ += "<clear>"; }
    void MoveTo(int row, int column) override {
        text_ += "<at " + std::to_string(row) + "," + std::to_string(column) + ">";
    }
    int KeyPressed() override {
        if (keys_.empty()) return 0;
        const int key = static_cast<unsigned char>(keys_.front());
        keys_.erase(keys_.begin());
        return key;
    }
    bool IsTerminal() const override { return false; }

    const std::string& Text() const { return text_; }
    void QueueKeys(std::string keys) { keys_ += keys; }

private:
    std::string text_;
    std::string keys_;
};

}  // namespace tkx

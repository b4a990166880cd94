#pragma once
// The files a run writes, created in one place and checked in one way: every file is opened
// through an opener (a plain file by default; tests inject streams that fail), its writers put
// their bytes into Stream(), and Commit() after each finished piece (a row, the log, a trace
// observation) flushes them and tells whether they all reached the file. After a failed commit
// the file is cut back to the end of the last good commit, so that what stays is whole rows:
//   OutputFile sim;
//   if (!sim.Open("a.sim.txt", "the result file", opener)) ... sim.OpenFailureMessage()
//   WriteSimTable(sim.Stream(), ...);
//   if (!sim.Commit()) ... sim.WriteFailureMessage()

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tkx {

/// Creates (or empties) the named file and returns the stream its bytes go to; null when the
/// file cannot be created.
using OutputOpener = std::function<std::unique_ptr<std::ostream>(const std::string& name)>;

/// The default opener: a binary file stream, truncated.
std::unique_ptr<std::ostream> OpenFileStream(const std::string& name);

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file through the opener (OpenFileStream when it is empty); what names the
    /// file's role in messages ("the result file"). False when it cannot be created.
    bool Open(const std::string& name, std::string what, const OutputOpener& opener = {});
    bool IsOpen() const { return target_ != nullptr; }
    /// Where the writers put their bytes; a stream that discards them when the file is not open.
    std::ostream& Stream() { return front_; }
    /// Flushes what was written since the last commit. False when the bytes did not all reach
    /// the file: the file is then closed, cut back to the end of the last good commit, and
    /// every later commit fails too.
    bool Commit();
    /// Commits and closes; false when the commit failed (also earlier). A file that is not open
    /// closes without failure.
    bool Close();
    bool Failed() const { return failed_; }
    const std::string& Name() const { return name_; }
    /// "Cannot write the result file a.sim.txt."
    std::string OpenFailureMessage() const;
    /// "Cannot write the result file a.sim.txt (is the disk full?); the rows written before are
    /// kept."
    std::string WriteFailureMessage() const;

private:
    // Passes bytes on to the opened stream's buffer and counts those it accepted.
    class CountingBuffer final : public std::streambuf {
    public:
        void Attach(std::streambuf* target);
        uint64_t Count() const { return count_; }

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        std::streambuf* target_ = nullptr;
        uint64_t count_ = 0;
    };

    void CutBack();

    std::string name_;
    std::string what_;
    std::unique_ptr<std::ostream> target_;
    CountingBuffer buffer_;
    std::ostream front_;
    uint64_t committed_ = 0;
    bool failed_ = false;
};

}  // namespace tkx

#pragma once
// The files a run writes, created in one place and checked in one way: every file is opened
// through an opener (a plain file by default; tests inject streams that fail), its writers put
// their bytes into Stream(), and Commit() after each finished piece (a row, the log, a trace
// observation) marks where a whole piece ends. The bytes gather in a buffer of the file; when it
// is full, the whole pieces it holds are written out (so that a killed run leaves every file at
// the end of a piece), and everything at the file's first commit (its header lines or the log
// reach the disk at once) and at Close(), so that a run makes no write call per row. When a write fails the
// file is cut back to the end of the last piece that reached it whole, and the next Commit() or
// the Close() tells:
//   OutputFile sim;
//   if (!sim.Open("a.sim.txt", "the result file", opener)) ... sim.OpenFailureMessage()
//   WriteSimTable(sim.Stream(), ...);
//   if (!sim.Commit()) ... sim.WriteFailureMessage()

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tkx {

/// Creates (or empties) the named file and returns the stream its bytes go to; null when the
/// file cannot be created.
using OutputOpener = std::function<std::unique_ptr<std::ostream>(const std::string& name)>;

/// The default opener: a stream over the file's descriptor, emptied, without a buffer of its own
/// (OutputFile buffers), so that what its buffer takes has reached the file. An existing file of
/// the run's own is replaced by a new one of the same mode rather than truncated (truncation is
/// slow on some file systems).
std::unique_ptr<std::ostream> OpenFileStream(const std::string& name);

/// Bytes an OutputFile gathers before it writes them out.
inline constexpr std::size_t kOutputBufferSize = 64 * 1024;

class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Creates the file through the opener (OpenFileStream when it is empty); what names the
    /// file's role in messages ("the result file"). False when it cannot be created.
    bool Open(const std::string& name, std::string what, const OutputOpener& opener = {});
    /// Opens an existing file to append to it (a continued run); a failed write cuts it back
    /// to where it ended or to its last whole piece since. False when it cannot be opened.
    bool OpenToAppend(const std::string& name, std::string what);
    bool IsOpen() const { return target_ != nullptr; }
    /// Where the writers put their bytes; a stream that discards them when the file is not open.
    std::ostream& Stream() { return front_; }
    /// Marks the end of a whole piece (a row); the first commit of the file also writes out
    /// what it holds. False when a write of the file has failed (now or since the last commit):
    /// the file is then closed, cut back to the end of the last piece that reached it whole, and
    /// every later commit fails too.
    bool Commit();
    /// Commits, writes out everything and closes; false when a write failed (also earlier). A
    /// file that is not open closes without failure.
    bool Close();
    bool Failed() const { return failed_; }
    const std::string& Name() const { return name_; }
    /// "Cannot write the result file a.sim.txt."
    std::string OpenFailureMessage() const;
    /// "Cannot write the result file a.sim.txt (is the disk full?); the rows written before are
    /// kept."
    std::string WriteFailureMessage() const;

private:
    // Gathers the bytes in a buffer of its own and writes them out to the opened stream's
    // buffer when it is full (or when told), keeping the piece ends that have not reached the
    // target yet: after a write that broke off, the last of them that the target took whole is
    // where the file is cut back to.
    class RowBuffer final : public std::streambuf {
    public:
        /// Starts over on a new target (nullptr: bytes are discarded) that holds `start` bytes.
        void Attach(std::streambuf* target, uint64_t start = 0);
        /// Marks the end of a piece at the current end of the bytes.
        void MarkPieceEnd();
        /// Writes out what the buffer holds; false when the target did not take all of it.
        bool WriteOut();
        /// Bytes, from the file's start, up to the end of the last piece the target took whole.
        uint64_t KeptEnd() const { return kept_; }
        /// The buffer has grown beyond its size for a piece longer than it.
        bool Grown() const { return space_.size() > kOutputBufferSize; }
        /// WriteOut has run since Attach.
        bool HasWrittenOut() const { return wroteOut_; }

    protected:
        // Writes out the buffer's first count bytes and keeps the rest.
        bool WriteOut(std::streamsize count);
        // A full buffer: writes out its whole pieces, or grows when it holds none.
        bool MakeRoom();
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        // The writers' flushes change nothing: the commits decide when bytes go out.
        int sync() override { return 0; }

    private:
        std::streambuf* target_ = nullptr;
        // Bytes are only read after they are written, so the buffer is not zeroed when it is
        // made or grows: pages the run never writes into are never touched.
        template <typename T>
        struct Uninitialised : std::allocator<T> {
            template <typename U>
            struct rebind {
                using other = Uninitialised<U>;
            };
            Uninitialised() = default;
            template <typename U>
            Uninitialised(const Uninitialised<U>&) noexcept {}
            template <typename U>
            void construct(U* p) noexcept {
                ::new (static_cast<void*>(p)) U;
            }
            template <typename U, typename... Args>
            void construct(U* p, Args&&... args) {
                ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
            }
        };
        std::vector<char, Uninitialised<char>> space_;
        // Bytes the target took before the buffer's first byte.
        uint64_t taken_ = 0;
        // Piece ends still in the buffer, as offsets from the file's start, ascending.
        std::vector<uint64_t> pending_;
        uint64_t kept_ = 0;
        bool wroteOut_ = false;
        bool broken_ = false;
    };

    void CutBack();

    std::string name_;
    std::string what_;
    std::unique_ptr<std::ostream> target_;
    RowBuffer buffer_;
    std::ostream front_;
    bool failed_ = false;
};

}  // namespace tkx

#include "driver/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tkx {

namespace {

// A file written through its descriptor, without a buffer of its own (OutputFile buffers):
// every write goes straight to the file, and Close() tells whether the file took everything.
class DescriptorStream final : public std::ostream {
public:
    explicit DescriptorStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
    ~DescriptorStream() override { buffer_.Close(); }
    /// Closes the file; false when a write or the close failed.
    bool Close() { return buffer_.Close(); }

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(int fd) : fd_(fd) {}
        bool Close() {
            if (fd_ < 0) return !failed_;
            failed_ = ::close(fd_) != 0 || failed_;
            fd_ = -1;
            return !failed_;
        }

    protected:
        std::streamsize xsputn(const char* text, std::streamsize count) override {
            std::streamsize done = 0;
            while (done < count && fd_ >= 0) {
                const ssize_t written = ::write(fd_, text + done, static_cast<std::size_t>(count - done));
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) {
                    failed_ = true;
                    break;
                }
                done += written;
            }
            return done;
        }
        int_type overflow(int_type ch) override {
            if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
            const char c = traits_type::to_char_type(ch);
            return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
        }

    private:
        int fd_;
        bool failed_ = false;
    };
    Buffer buffer_;
};

// The stream of a descriptor just opened; null when the open failed (-1).
std::unique_ptr<std::ostream> DescriptorStreamOf(int fd) {
    if (fd < 0) return nullptr;
    return std::make_unique<DescriptorStream>(fd);
}

// Puts an empty file with the same mode in place of an existing regular file of the run's own
// user and group that it may write and that has no other name, and returns its descriptor (-1
// when it did not). Truncating the file instead makes ext4 write its new bytes out at once when
// it is closed, so that the next run frees blocks on the disk (slow where freed blocks are
// discarded), where a new file's bytes stay in memory until the system writes them out. Any
// other file (a link, a device, someone else's or a protected file) is left to the truncating
// open, which also reports what stands in the way.
int ReplaceByEmptyFile(const std::string& name) {
    struct stat old {};
    if (::lstat(name.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || old.st_nlink != 1 ||
        old.st_uid != ::geteuid() || old.st_gid != ::getegid() || (old.st_mode & S_IWUSR) == 0) {
        return -1;
    }
    if (::unlink(name.c_str()) != 0) return -1;
    const mode_t mode = old.st_mode & 07777;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    // The creation mode passes through the umask; the old file's mode is put back whole.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<std::ostream> OpenFileStream(const std::string& name) {
    int fd = ReplaceByEmptyFile(name);
    if (fd < 0) fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return DescriptorStreamOf(fd);
}

void OutputFile::RowBuffer::Attach(std::streambuf* target, uint64_t start) {
    target_ = target;
    taken_ = start;
    kept_ = start;
    pending_.clear();
    wroteOut_ = false;
    broken_ = false;
    if (target_ == nullptr) {
        // Not open: the bytes are discarded by overflow, without a buffer.
        setp(nullptr, nullptr);
        return;
    }
    space_.resize(kOutputBufferSize);
    setp(space_.data(), space_.data() + space_.size());
}

void OutputFile::RowBuffer::MarkPieceEnd() {
    if (target_ == nullptr || broken_) return;
    const uint64_t end = taken_ + static_cast<uint64_t>(pptr() - pbase());
    if (pending_.empty() ? end > kept_ : end > pending_.back()) pending_.push_back(end);
}

bool OutputFile::RowBuffer::WriteOut() { return WriteOut(pptr() - pbase()); }

bool OutputFile::RowBuffer::WriteOut(std::streamsize count) {
    if (target_ == nullptr) return true;
    if (broken_) return false;
    wroteOut_ = true;
    const std::streamsize held = pptr() - pbase();
    const std::streamsize accepted = count > 0 ? target_->sputn(pbase(), count) : 0;
    const bool synced = accepted == count && target_->pubsync() == 0;
    if (synced) {
        taken_ += static_cast<uint64_t>(count);
        // The count ends at the last piece end or after it.
        if (!pending_.empty()) kept_ = pending_.back();
        pending_.clear();
        // What follows the bytes written out moves to the buffer's front.
        const std::streamsize rest = held - count;
        if (rest > 0) std::memmove(space_.data(), pbase() + count, static_cast<std::size_t>(rest));
        if (rest == 0 && space_.size() > kOutputBufferSize) {
            // Back to its size after a piece longer than it.
            space_.resize(kOutputBufferSize);
            space_.shrink_to_fit();
        }
        setp(space_.data(), space_.data() + space_.size());
        pbump(static_cast<int>(rest));
        return true;
    }
    // The write broke off: the pieces that ended within what the target took reached it whole,
    // unless the target took everything but could not pass it on.
    broken_ = true;
    const uint64_t reached =
        accepted == count ? taken_ : taken_ + static_cast<uint64_t>(std::max<std::streamsize>(accepted, 0));
    for (const uint64_t end : pending_) {
        if (end > reached) break;
        kept_ = end;
    }
    pending_.clear();
    setp(nullptr, nullptr);
    return false;
}

bool OutputFile::RowBuffer::MakeRoom() {
    // Only whole pieces leave the buffer, so that the file ends at a piece's end whenever the
    // run is killed; a piece longer than the buffer makes it grow.
    if (!pending_.empty() && pending_.back() > taken_) {
        return WriteOut(static_cast<std::streamsize>(pending_.back() - taken_));
    }
    const std::ptrdiff_t held = pptr() - pbase();
    space_.resize(space_.size() * 2);
    setp(space_.data(), space_.data() + space_.size());
    pbump(static_cast<int>(held));
    return true;
}

OutputFile::RowBuffer::int_type OutputFile::RowBuffer::overflow(int_type ch) {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (target_ == nullptr) return ch;  // not open: discarded
    if (!MakeRoom()) return traits_type::eof();
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

std::streamsize OutputFile::RowBuffer::xsputn(const char* text, std::streamsize count) {
    if (target_ == nullptr) return count;
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !MakeRoom()) break;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize part = std::min(room, count - done);
        std::memcpy(pptr(), text + done, static_cast<std::size_t>(part));
        // pbump takes an int; a part is at most the buffer's size.
        pbump(static_cast<int>(part));
        done += part;
    }
    return done;
}

OutputFile::OutputFile() : front_(&buffer_) {}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& name, std::string what, const OutputOpener& opener) {
    Close();
    name_ = name;
    what_ = std::move(what);
    failed_ = false;
    front_.clear();
    target_ = opener ? opener(name) : OpenFileStream(name);
    if (target_ != nullptr && !target_->good()) target_.reset();
    buffer_.Attach(target_ != nullptr ? target_->rdbuf() : nullptr);
    return target_ != nullptr;
}

bool OutputFile::OpenToAppend(const std::string& name, std::string what) {
    Close();
    name_ = name;
    what_ = std::move(what);
    failed_ = false;
    front_.clear();
    std::error_code ec;
    const uint64_t size = std::filesystem::is_regular_file(name, ec) ? std::filesystem::file_size(name, ec) : 0;
    if (!ec) target_ = DescriptorStreamOf(::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    buffer_.Attach(target_ != nullptr ? target_->rdbuf() : nullptr, size);
    return target_ != nullptr;
}

bool OutputFile::Commit() {
    if (failed_) return false;
    if (target_ == nullptr) return true;
    if (front_.good()) {
        buffer_.MarkPieceEnd();
        // The file's start (its header lines, the log) goes out at once, as a check that the
        // file takes bytes before any observation is computed.
        // A piece that made the buffer grow goes out at its commit.
        if ((buffer_.HasWrittenOut() && !buffer_.Grown()) || buffer_.WriteOut()) return true;
    }
    failed_ = true;
    CutBack();
    return false;
}

bool OutputFile::Close() {
    if (target_ == nullptr) return !failed_;
    bool ok = Commit();
    if (ok && !buffer_.WriteOut()) {
        failed_ = true;
        ok = false;
        CutBack();
    }
    if (ok) {
        // A plain file can still fail when it is closed.
        if (auto* file = dynamic_cast<DescriptorStream*>(target_.get())) {
            if (!file->Close()) {
                failed_ = true;
                ok = false;
                CutBack();
            }
        }
    }
    target_.reset();
    buffer_.Attach(nullptr);
    return ok;
}

void OutputFile::CutBack() {
    // Whatever the buffer and the stream still hold is given up with them; the file keeps the
    // pieces that reached it whole.
    const uint64_t kept = buffer_.KeptEnd();
    buffer_.Attach(nullptr);
    target_.reset();
    std::error_code ec;
    if (std::filesystem::is_regular_file(name_, ec) && std::filesystem::file_size(name_, ec) > kept) {
        std::filesystem::resize_file(name_, kept, ec);
    }
}

std::string OutputFile::OpenFailureMessage() const { return "Cannot write " + what_ + " " + name_ + "."; }

std::string OutputFile::WriteFailureMessage() const {
    return "Cannot write " + what_ + " " + name_ + " (is the disk full?); the rows written before are kept.";
}

}  // namespace tkx

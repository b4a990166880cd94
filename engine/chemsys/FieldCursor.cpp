#include "chemsys/FieldCursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/Math.h"
#include "chemsys/Text.h"
#include "formats/CodePage.h"

namespace tkx {

namespace {

// A file descriptor closed when it goes out of scope.
struct OpenFile {
    int fd;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The characters text[from, to) without the tabs among them.
std::string WithoutTabs(const std::string& text, std::size_t from, std::size_t to) {
    std::string value;
    value.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] != '\t') value += text[i];
    }
    return value;
}

}  // namespace

void FieldCursor::FailAtEnd() const { throw ReadFailure{endText_ + " (while reading " + section_ + ").", false}; }

std::string FieldCursor::ReadLine() { return std::string(ReadLineView()); }

std::string_view FieldCursor::ReadLineView() {
    if (AtEnd()) FailAtEnd();
    fieldLine_ = line_;
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    const std::string_view line(text_.data() + pos_, stop - pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 1;
    if (end != std::string::npos) ++line_;
    return line;
}

std::string FieldCursor::ReadText() { return std::string(ReadTextView()); }

// The reads of other fields than the common ones, which the header reads inline: the same rules
// with every case (quotes, tabs, a NUL byte, the text's end) in view.

// Passes the blanks and tabs before a field, which then starts on the current line; the field's
// first position. A text that ends there has no field to read.
std::size_t FieldCursor::StartOtherField() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (AtEnd()) FailAtEnd();
    fieldLine_ = line_;
    return pos_;
}

// Any text field, from the current position.
std::string_view FieldCursor::ReadOtherText() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = StartOtherField();
    if (text[at] == '"') {
        const std::size_t close = text_.find('"', at + 1);
        const std::size_t end = close == std::string::npos ? size : close;
        const std::string_view value(text + at + 1, end - at - 1);
        for (const char ch : value) {
            if (ch == '\n') ++line_;
        }
        pos_ = close == std::string::npos ? size : close + 1;
        EndField();
        return value;
    }
    const std::size_t from = at;
    bool tabs = false;
    while (at < size && text[at] != ',' && text[at] != '\n') {
        tabs |= text[at] == '\t';
        ++at;
    }
    std::string_view value(text + from, at - from);
    if (tabs) {
        scratch_ = WithoutTabs(text_, from, at);
        value = scratch_;
    }
    // The field ends at its comma or line end (or the text's end), which is passed.
    if (at < size) {
        if (text[at] == '\n') ++line_;
        ++at;
    }
    pos_ = at;
    return value;
}

// Any number field, from the current position: read by LeadingNumber, and refused when it is not
// empty and does not start with a number.
double FieldCursor::ReadOtherNumber(const char* what) {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = StartOtherField();
    const std::size_t from = at;
    bool tabs = false;
    while (at < size && text[at] != ',' && text[at] != ' ' && text[at] != '\n') {
        tabs |= text[at] == '\t';
        ++at;
    }
    numberFrom_ = from;
    numberTo_ = at;
    std::string withoutTabs;
    if (tabs) withoutTabs = WithoutTabs(text_, from, at);
    const std::string_view number = tabs ? std::string_view(withoutTabs) : std::string_view(text + from, at - from);
    pos_ = at;
    EndField();
    bool found = false;
    const double value = LeadingNumber(number, found);
    if (!number.empty() && !found) {
        throw ReadFailure{"Number expected for the " + std::string(what) + ", found \"" + std::string(number) + "\"."};
    }
    return value;
}

std::string FieldCursor::LastNumber() const { return WithoutTabs(text_, numberFrom_, numberTo_); }

void FieldCursor::FailOutOfRange(const char* what) const {
    throw ReadFailure{"The " + std::string(what) + " " + LastNumber() +
                      " is out of range; it must be within the range of a 32-bit number."};
}

void FieldCursor::SkipLines(int count) {
    for (int i = 0; i < count; ++i) ReadLineView();
}

namespace {

// The bytes with CR LF and CR alone turned into LF, appended to `text` between the CRs.
void AppendWithLineFeeds(std::string_view bytes, std::string& text) {
    text.reserve(text.size() + bytes.size());
    for (;;) {
        const std::size_t cr = bytes.find('\r');
        if (cr == std::string_view::npos) {
            text.append(bytes);
            return;
        }
        text.append(bytes.data(), cr);
        text += '\n';
        bytes.remove_prefix(cr + 1);
        if (!bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
    }
}

}  // namespace

std::string LoadDefinitionText(const std::string& fileName, std::string& text) {
    const std::string unreadable = "cannot be read";
    // Opened without waiting for a writer, so that a pipe is refused like a device below.
    const OpenFile file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0) return unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return unreadable;
    // A device or a pipe may never end (/dev/zero); a regular file is read until it ends or
    // passes the bound (it may grow while it is read), into a buffer that is not cleared first.
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    std::size_t size = static_cast<std::size_t>(std::min<std::uintmax_t>(info.st_size, kMostDefinitionBytes)) + 1;
    auto bytes = std::make_unique_for_overwrite<char[]>(size);
    std::size_t got = 0;
    while (got <= kMostDefinitionBytes) {
        if (got == size) {
            const std::size_t larger = std::min<std::size_t>(2 * got, kMostDefinitionBytes + 1);
            auto grown = std::make_unique_for_overwrite<char[]>(larger);
            std::memcpy(grown.get(), bytes.get(), got);
            bytes = std::move(grown);
            size = larger;
        }
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMostDefinitionBytes) {
        return "is larger than such a file can be (more than " + std::to_string(kMostDefinitionBytes) + " bytes)";
    }
    // A file whose bytes are not UTF-8 was written in Windows-1252. Line ends become LF as the
    // text is copied out of the buffer.
    const std::string_view read(bytes.get(), got);
    text.clear();
    if (IsUtf8(read)) {
        AppendWithLineFeeds(read, text);
    } else {
        AppendWithLineFeeds(Windows1252ToUtf8(read), text);
    }
    return "";
}

}  // namespace tkx

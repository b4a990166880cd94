#include "chemsys/FieldCursor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "chemsys/Text.h"
#include "formats/CodePage.h"

namespace tkx {

std::string FieldCursor::ReadLine() {
    RequireMore();
    fieldLine_ = line_;
    const std::size_t end = text_.find('\n', pos_);
    std::string line = text_.substr(pos_, end == std::string::npos ? std::string::npos : end - pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 1;
    if (end != std::string::npos) ++line_;
    return line;
}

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

std::string FieldCursor::ReadText() { return std::string(ReadTextView()); }

// The reads below work on local copies of the position and the text's bounds and store the
// position back once: a field is read in one pass over its bytes.

std::string_view FieldCursor::ReadTextView() {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = pos_;
    while (at < size && (text[at] == ' ' || text[at] == '\t')) ++at;
    pos_ = at;
    RequireMore();
    fieldLine_ = line_;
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

double FieldCursor::ReadNumber(const char* what) {
    const char* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = pos_;
    while (at < size && (text[at] == ' ' || text[at] == '\t')) ++at;
    pos_ = at;
    RequireMore();
    fieldLine_ = line_;
    const std::size_t from = at;
    bool tabs = false;
    while (at < size && text[at] != ',' && text[at] != ' ' && text[at] != '\n') {
        tabs |= text[at] == '\t';
        ++at;
    }
    if (tabs) {
        lastNumber_ = WithoutTabs(text_, from, at);
    } else {
        lastNumber_.assign(text + from, at - from);
    }
    pos_ = at;
    EndField();
    bool found = false;
    const double value = LeadingNumber(lastNumber_, found);
    if (!lastNumber_.empty() && !found) {
        throw ReadFailure{"Number expected for the " + std::string(what) + ", found \"" + lastNumber_ + "\"."};
    }
    return value;
}

int16_t FieldCursor::ReadInt16(const char* what) { return RoundToInt16(ReadNumber(what)); }

float FieldCursor::ReadFloat(const char* what) {
    const float value = static_cast<float>(ReadNumber(what));
    if (!std::isfinite(value)) {
        throw ReadFailure{"The " + std::string(what) + " " + lastNumber_ +
                          " is out of range; it must be within the range of a 32-bit number."};
    }
    return value;
}

void FieldCursor::SkipLines(int count) {
    for (int i = 0; i < count; ++i) ReadLine();
}

void FieldCursor::SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

// After a field: blanks and tabs, then one comma or one line end.
void FieldCursor::EndField() {
    SkipBlanks();
    if (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == '\n')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
}

void FieldCursor::RequireMore() const {
    if (AtEnd()) throw ReadFailure{endText_ + " (while reading " + section_ + ").", false};
}

std::string LoadDefinitionText(const std::string& fileName, std::string& text) {
    const std::string unreadable = "cannot be read";
    // Opened without waiting for a writer, so that a pipe is refused like a device below.
    const OpenFile file{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0) return unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) return unreadable;
    // A device or a pipe may never end (/dev/zero); a regular file is read until it ends or
    // passes the bound (it may grow while it is read), straight into the text.
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(info.st_size, kMostDefinitionBytes)) + 1, '\0');
    std::size_t got = 0;
    while (got <= kMostDefinitionBytes) {
        if (got == bytes.size()) bytes.resize(std::min<std::size_t>(2 * got, kMostDefinitionBytes + 1));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (got > kMostDefinitionBytes) {
        return "is larger than such a file can be (more than " + std::to_string(kMostDefinitionBytes) + " bytes)";
    }
    // A file whose bytes are not UTF-8 was written in Windows-1252.
    bytes = Utf8OrWindows1252(std::move(bytes));
    // CR LF and CR alone become LF, in place: the text between two CRs moves as a block.
    std::size_t cr = bytes.find('\r');
    if (cr != std::string::npos) {
        std::size_t to = cr;
        while (cr != std::string::npos) {
            bytes[to++] = '\n';
            std::size_t from = cr + 1;
            if (from < bytes.size() && bytes[from] == '\n') ++from;
            cr = bytes.find('\r', from);
            const std::size_t end = cr == std::string::npos ? bytes.size() : cr;
            if (to != from) std::memmove(bytes.data() + to, bytes.data() + from, end - from);
            to += end - from;
        }
        bytes.resize(to);
    }
    text = std::move(bytes);
    return "";
}

}  // namespace tkx

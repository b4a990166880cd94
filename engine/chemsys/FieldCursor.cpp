#include "chemsys/FieldCursor.h"

#include <cmath>

#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string FieldCursor::ReadText() {
    SkipBlanks();
    RequireMore();
    fieldLine_ = line_;
    std::string value;
    if (text_[pos_] == '"') {
        const std::size_t close = text_.find('"', pos_ + 1);
        const std::size_t end = close == std::string::npos ? text_.size() : close;
        for (std::size_t i = pos_ + 1; i < end; ++i) {
            if (text_[i] == '\n') ++line_;
            value += text_[i];
        }
        pos_ = close == std::string::npos ? text_.size() : close + 1;
    } else {
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n') {
            if (text_[pos_] != '\t') value += text_[pos_];
            ++pos_;
        }
    }
    EndField();
    return value;
}

double FieldCursor::ReadNumber(const char* what) {
    SkipBlanks();
    RequireMore();
    fieldLine_ = line_;
    std::string token;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ' ' && text_[pos_] != '\n') {
        if (text_[pos_] != '\t') token += text_[pos_];
        ++pos_;
    }
    EndField();
    if (!token.empty() && !StartsWithNumber(token)) {
        throw ReadFailure{"Number expected for the " + std::string(what) + ", found \"" + token + "\"."};
    }
    lastNumber_ = token;
    return LeadingNumber(token);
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
    std::error_code ec;
    // The name is looked up once for what it names.
    const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
    if (std::filesystem::is_directory(status)) return unreadable;
    // A device or a pipe may never end (/dev/zero); a regular file is read in pieces until it
    // ends or passes the bound (it may grow while it is read).
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return "is not a regular file";
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return unreadable;
    std::string bytes;
    char chunk[65536];
    while (bytes.size() <= kMostDefinitionBytes && in.read(chunk, sizeof chunk).gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return unreadable;
    if (bytes.size() > kMostDefinitionBytes) {
        return "is larger than such a file can be (more than " + std::to_string(kMostDefinitionBytes) + " bytes)";
    }
    // A file whose bytes are not UTF-8 was written in Windows-1252.
    bytes = Utf8OrWindows1252(std::move(bytes));
    text.clear();
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            text += bytes[i];
        }
    }
    return "";
}

}  // namespace tkx

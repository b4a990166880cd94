#pragma once
// The reading discipline of the definition files (the parameter file and the thermodynamic
// database file): whole lines, text fields that end at a comma or a line end, and number fields
// that also end at a blank, each field followed by one comma or one line end:
//   Cu, 2, 1, 2, 1
//   "A quoted text, with a comma", 0.5 1e-3
//   [Metal] Cu

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "chemsys/Text.h"

namespace tkx {

/// A reading failure: the message to show and whether the line number helps the reader.
struct ReadFailure {
    std::string message;
    bool showLine = true;
};

/// Sequential reader over a file's text. Line ends are normalised to '\n' when the file is
/// loaded, so CR LF, LF and CR files read alike. The reads throw ReadFailure; the reader that
/// owns the cursor turns it into its Outcome.
class FieldCursor {
public:
    /// endText starts the message of a file that ends too early, e.g. "The parameter file ends
    /// before the keyword section"; the section being read is added in parentheses.
    FieldCursor(std::string text, std::string endText) : text_(std::move(text)), endText_(std::move(endText)) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    /// The line on which the last field or line read started.
    int Line() const { return fieldLine_; }
    /// What is being read, for the message of a file that ends too early.
    void SetSection(std::string section) { section_ = std::move(section); }
    /// SetSection for a fixed name, kept in the cursor's own string.
    void SetSection(const char* section) { section_.assign(section); }

    /// The rest of the current line; moves to the next line.
    std::string ReadLine();
    /// ReadLine without a string of its own: the view holds as long as the cursor.
    std::string_view ReadLineView();
    /// A text field: quoted, or up to a comma or the line end; tabs are dropped.
    std::string ReadText();
    /// ReadText without a string of its own: the view holds until the next read.
    std::string_view ReadTextView() {
        // Inline for the common field: blanks, then bytes up to a comma or line end with no tab,
        // quote or NUL among them; ReadOtherText reads every other one from the same place.
        const char* const text = text_.data();
        const char* const from = SkipSpaces(text + pos_);
        if (*from != '"') {
            const char* p = from;
            while (!IsTextStop(*p)) ++p;
            if (*p == ',' || *p == '\n') {
                fieldLine_ = line_;
                if (*p == '\n') ++line_;
                pos_ = static_cast<std::size_t>(p + 1 - text);
                return {from, static_cast<std::size_t>(p - from)};
            }
        }
        return ReadOtherText();
    }
    /// A number field: up to a comma, a blank or the line end. An empty field reads as 0; text
    /// that is not a number is an error of the file, naming `what`.
    double ReadNumber(const char* what) {
        double value;
        return ReadPlainNumber(value) ? value : ReadOtherNumber(what);
    }
    /// A number field rounded to 16 bits, ties to even.
    int16_t ReadInt16(const char* what) { return RoundToInt16(ReadNumber(what)); }
    /// A number field rounded to 32 bits; one beyond their range is an error of the file.
    float ReadFloat(const char* what) {
        const float value = static_cast<float>(ReadNumber(what));
        if (!std::isfinite(value)) FailOutOfRange(what);
        return value;
    }
    /// The text of the last number field as written (tabs dropped), for messages about its value.
    std::string LastNumber() const;
    void SkipLines(int count);

private:
    static const char* SkipSpaces(const char* p) {
        while (*p == ' ') ++p;
        return p;
    }
    /// ',', '\n', '\t' and '\0' (the text's end, or a NUL byte in it).
    static bool IsTextStop(char ch) { return kTextStops[static_cast<unsigned char>(ch)]; }
    static constexpr std::array<bool, 256> kTextStops = [] {
        std::array<bool, 256> stops{};
        stops[','] = stops['\n'] = stops['\t'] = stops['\0'] = true;
        return stops;
    }();
    std::size_t StartOtherField();
    std::string_view ReadOtherText();
    /// Inline for the common number field: blanks, then a plain decimal of 1 to 15 digits
    /// (sign, digits, point, digits) followed by a comma, blank or line end, read as
    /// LeadingNumber reads it. False, with nothing read, for every other field.
    bool ReadPlainNumber(double& value) {
        const char* const text = text_.data();
        const char* const from = SkipSpaces(text + pos_);
        const char* p = from;
        const PlainDecimal plain = ReadPlainDecimal(p, text + text_.size());
        if (plain.count < 1 || plain.count > 15 || !(*p == ',' || *p == ' ' || *p == '\n')) return false;
        fieldLine_ = line_;
        numberFrom_ = static_cast<std::size_t>(from - text);
        numberTo_ = static_cast<std::size_t>(p - text);
        value = plain.Value();
        pos_ = numberTo_;
        EndField();
        return true;
    }
    double ReadOtherNumber(const char* what);
    /// After a field: blanks and tabs, then one comma or one line end.
    void EndField() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == '\n')) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }
    [[noreturn]] void FailOutOfRange(const char* what) const;
    [[noreturn]] void FailAtEnd() const;

    std::string text_;
    std::string endText_;
    /// The bytes of the last number field, text_[numberFrom_, numberTo_).
    std::size_t numberFrom_ = 0;
    std::size_t numberTo_ = 0;
    /// A text field whose tabs were dropped, for ReadTextView.
    std::string scratch_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int fieldLine_ = 1;
    std::string section_ = "the title";
};

/// Most bytes a definition file may hold: many times what the tables' limits (500 species of
/// 60 stoichiometry fields, 415 database records) let a file use, and few enough to read whole.
inline constexpr std::uintmax_t kMostDefinitionBytes = 16 * 1024 * 1024;

/// Loads a file as UTF-8 (a file whose bytes are not UTF-8 is read as Windows-1252) with line
/// ends normalised to '\n'. Empty when it was read, else why not, to follow the file's name:
/// "cannot be read" (also for a folder), "is not a regular file" (a device or pipe, such as
/// /dev/zero) or "is larger than such a file can be ..." (beyond kMostDefinitionBytes).
std::string LoadDefinitionText(const std::string& fileName, std::string& text);

}  // namespace tkx

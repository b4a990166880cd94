#pragma once
// The reading discipline of the definition files (the parameter file and the thermodynamic
// database file): whole lines, text fields that end at a comma or a line end, and number fields
// that also end at a blank, each field followed by one comma or one line end:
//   Cu, 2, 1, 2, 1
//   "A quoted text, with a comma", 0.5 1e-3
//   [Metal] Cu

#include <cstdint>
#include <string>
#include <string_view>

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

    /// The rest of the current line; moves to the next line.
    std::string ReadLine();
    /// A text field: quoted, or up to a comma or the line end; tabs are dropped.
    std::string ReadText();
    /// ReadText without a string of its own: the view holds until the next read.
    std::string_view ReadTextView();
    /// A number field: up to a comma, a blank or the line end. An empty field reads as 0; text
    /// that is not a number is an error of the file, naming `what`.
    double ReadNumber(const char* what);
    /// A number field rounded to 16 bits, ties to even.
    int16_t ReadInt16(const char* what);
    /// A number field rounded to 32 bits; one beyond their range is an error of the file.
    float ReadFloat(const char* what);
    /// The text of the last number field as written, for messages about its value.
    const std::string& LastNumber() const { return lastNumber_; }
    void SkipLines(int count);

private:
    void SkipBlanks();
    void EndField();
    void RequireMore() const;

    std::string text_;
    std::string endText_;
    std::string lastNumber_;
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

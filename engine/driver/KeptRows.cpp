/*
 * Works out how much of a table already on disk a run with /CONTINUE can keep, and cuts the table
 * there. ReadKeptTable loads the whole file, compares its header with this run's where the form
 * has one, and fills a KeptTable with the row count, each row's labels and the byte offsets where
 * the file may be cut. KeptLabelsMatch then tests a row against an observation's labels, and
 * CutKeptTable shortens the file to a chosen number of rows. Both rely on a KeptTable that was
 * read without a problem. Reading changes nothing on disk; the cut is the one step that writes.
 */
#include "driver/KeptRows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "formats/Biff2Reader.h"
#include "formats/Biff2Writer.h"
#include "formats/Csv.h"
#include "reports/TextFormat.h"
#include "reports/TextTables.h"

namespace tkx {

namespace {

// The label cells' width in the text tables.
constexpr int kLabelCell = 22;
// The first data row of a sheet, 0-based as the records hold it.
constexpr int kSheetFirstDataRow0 = 6;
constexpr uint16_t kEofId = 0x000A;
constexpr std::string_view kEnd = kLineEnd;

// Binary mode matters: positions in the string later serve as file offsets for the cut, so line
// ends must not be translated. An empty regular file reads successfully and is left to the callers
// to judge.
bool ReadAll(const std::string& name, std::string& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string NotThisRun(const std::string& name, const std::string& why) {
    return "The table " + name + " cannot be continued (/CONTINUE): " + why + "; nothing has been changed.";
}

// Returns an empty string when the headers agree, otherwise a message for the first line that
// differs. The first three lines must be equal byte for byte; the options line is compared after
// normalizing, so adding /CONTINUE is no difference.
std::string HeaderProblem(const std::string& name, const RunHeader& found, const RunHeader& header) {
    static constexpr const char* kWhat[] = {"another version", "another parameter file", "another observation file",
                                            "other options"};
    for (std::size_t i = 0; i < 4; ++i) {
        const bool same = i < 3 ? found[i] == header[i]
                                : OptionsLineWithoutContinue(found[i]) == OptionsLineWithoutContinue(header[i]);
        if (!same) {
            return NotThisRun(name, std::string("it was written with ") + kWhat[i] + " (\"" + found[i] +
                                        "\", this run: \"" + header[i] + "\")");
        }
    }
    return "";
}

// Text and CSV: whole lines; the header lines, the titles, then one line per observation.
std::string ReadLines(const std::string& bytes, int headerLines, int titleRows, const RunHeader& header,
                      KeptTable& kept) {
    // Each entry after the first is the offset just past a line end. A fragment after the last
    // line end gets no entry of its own, so a line cut short is never counted: three whole lines
    // and a fragment give four entries and whole = 3.
    std::vector<uint64_t> lineStarts = {0};
    for (std::size_t at = 0; (at = bytes.find(kEnd, at)) != std::string::npos;) {
        at += kEnd.size();
        lineStarts.push_back(at);
    }
    // lineStarts[i] is where line i begins; the last entry ends the last whole line.
    const std::size_t whole = lineStarts.size() - 1;
    if (whole < static_cast<std::size_t>(headerLines)) return NotThisRun(kept.Name, "it holds no whole header");
    if (headerLines > 0) {
        RunHeader found;
        for (int i = 0; i < 4; ++i) {
            found[i] = bytes.substr(lineStarts[i], lineStarts[i + 1] - lineStarts[i] - kEnd.size());
        }
        if (std::string problem = HeaderProblem(kept.Name, found, header); !problem.empty()) return problem;
    }
    const std::size_t first = static_cast<std::size_t>(headerLines + titleRows);
    // Starts[k] is the file size that keeps k rows. Starts[0] lies before the titles, so keeping
    // no rows drops the titles too. With 4 header lines, 2 title rows and 10 whole lines, first is
    // 6, Rows is 4 and Starts has 5 entries.
    kept.Starts = {lineStarts[static_cast<std::size_t>(headerLines)]};
    for (std::size_t line = first; line < whole; ++line) {
        kept.Starts.push_back(lineStarts[line + 1]);
        kept.Labels.push_back(bytes.substr(lineStarts[line], lineStarts[line + 1] - lineStarts[line]));
    }
    kept.Rows = static_cast<int32_t>(kept.Labels.size());
    return "";
}

// Reads a little-endian 16-bit value. The caller must ensure that at + 1 is inside the string; the
// unsigned casts keep bytes of 0x80 and above from being sign-extended.
uint16_t Word(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// A sheet: its records up to EOF or to the first record cut short; the header cells in rows 1
// to 4, then the records of each observation's data row, observation after observation.
std::string ReadSheetRecords(const std::string& bytes, const RunHeader& header, KeptTable& kept) {
    RunHeader found;
    int headerCells = 0;
    std::vector<uint64_t> obsStart;  // where observation k + 1's records begin
    std::vector<int> obsRecords;
    std::vector<std::array<std::string, 2>> labels;
    uint64_t titleStart = 0;
    bool hasEof = false;
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const uint16_t id = Word(bytes, at);
        const std::size_t length = Word(bytes, at + 2);
        // Stopping here leaves at on the EOF record itself, so the last cut offset excludes it and
        // further records can follow the kept rows.
        if (id == kEofId) {
            hasEof = true;
            break;
        }
        if (at + 4 + length > bytes.size()) break;
        const bool cell = id == 0x0002 || id == 0x0003 || id == 0x0004;
        if (cell && length >= 4) {
            const int row = Word(bytes, at + 4);
            const int col = Word(bytes, at + 6);
            const bool label = id == 0x0004 && length >= 8;
            // The text length is the byte at offset 11, capped by what the record really holds
            // after its 8 leading bytes, so a wrong length byte cannot pull in the next record.
            const std::string text =
                label ? bytes.substr(at + 12,
                                     std::min<std::size_t>(length - 8, static_cast<unsigned char>(bytes[at + 11])))
                      : std::string();
            if (row < 4) {
                if (col == 0 && label) {
                    found[static_cast<std::size_t>(row)] = text;
                    ++headerCells;
                }
            } else {
                if (titleStart == 0) titleStart = at;
                if (row >= kSheetFirstDataRow0) {
                    const std::size_t obs = static_cast<std::size_t>(row - kSheetFirstDataRow0);
                    // A cell may open the next observation or add to the current one. With two
                    // observations seen, row 8 opens the third and row 7 continues the second; row
                    // 6 or row 9 is refused, because a cut by offset needs each row's records to
                    // be contiguous.
                    if (obs == obsStart.size()) {
                        obsStart.push_back(at);
                        obsRecords.push_back(0);
                        labels.emplace_back();
                    } else if (obs + 1 != obsStart.size()) {
                        return NotThisRun(kept.Name, "its rows are not in observation order");
                    }
                    ++obsRecords.back();
                    if (label && col < 2) labels.back()[static_cast<std::size_t>(col)] = text;
                }
            }
        }
        at += 4 + length;
    }
    if (headerCells < 4) return NotThisRun(kept.Name, "it holds no whole header");
    // Compared as the file holds texts.
    RunHeader expected = header;
    for (std::string& cell : expected) cell = SheetText(cell);
    if (std::string problem = HeaderProblem(kept.Name, found, expected); !problem.empty()) return problem;

    // The last row is whole when the sheet was ended, or when it has as many records as the
    // row before it; the others are followed by another.
    std::size_t rows = obsStart.size();
    // Without EOF, record counts of 9, 9 and 5 keep two rows, while 9, 9 and 9 keep three. A
    // single row has nothing to be measured against and is dropped.
    if (rows > 0 && !hasEof && (rows < 2 || obsRecords[rows - 1] != obsRecords[rows - 2])) --rows;
    kept.Starts = {titleStart == 0 ? at : titleStart};
    for (std::size_t k = 1; k <= rows; ++k) kept.Starts.push_back(k < obsStart.size() ? obsStart[k] : at);
    // The NUL between the labels keeps pairs such as "ab", "c" and "a", "bc" distinct.
    for (std::size_t k = 0; k < rows; ++k) kept.Labels.push_back(labels[k][0] + '\0' + labels[k][1]);
    kept.Rows = static_cast<int32_t>(rows);
    // What stays must read as a sheet.
    SheetContents contents;
    std::string error;
    if (!ReadSheetBytes(std::string_view(bytes).substr(0, kept.Starts.back()), contents, error)) {
        return NotThisRun(kept.Name, error);
    }
    return "";
}

}  // namespace

// Reduces an options line to a form for comparison only: "/W /J16 /CONTINUE /Q" becomes "/W/J/Q".
// White space is dropped, so the gap left by the erased word does not count as a difference. The
// match is case-sensitive.
std::string OptionsLineWithoutContinue(const std::string& line) {
    std::string text = line;
    static constexpr std::string_view kWord = "/CONTINUE";
    for (std::size_t at; (at = text.find(kWord)) != std::string::npos;) text.erase(at, kWord.size());
    // The number of workers does not change the tables: /J, /J4 and /J16 are one option here.
    std::string compact;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) continue;
        compact += text[i];
        if (text[i] == 'J' && i > 0 && text[i - 1] == '/') {
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i;
        }
    }
    return compact;
}

// Returns an empty string on success, otherwise the reason for refusal, in which case kept may be
// partly filled and must not be used. A CSV table has no header lines, so header is not checked
// for it, and an empty one is accepted with no rows. titleRows has no effect on a sheet.
std::string ReadKeptTable(const std::string& name, KeptForm form, int titleRows, const RunHeader& header,
                          KeptTable& kept) {
    kept = KeptTable{};
    kept.Name = name;
    kept.Form = form;
    std::string bytes;
    if (!ReadAll(name, bytes)) return NotThisRun(name, "it cannot be read");
    if (form == KeptForm::Sheet) return ReadSheetRecords(bytes, header, kept);
    return ReadLines(bytes, form == KeptForm::Text ? 4 : 0, titleRows, header, kept);
}

// k counts from 1, and a row outside the kept ones never matches. Text and CSV labels hold the
// whole line, so the two labels are formatted as cells and compared as its beginning; a sheet
// holds just the label pair and is compared in full.
bool KeptLabelsMatch(const KeptTable& kept, int32_t k, const std::string& site, const std::string& sample) {
    if (k < 1 || k > kept.Rows) return false;
    const std::string& held = kept.Labels[static_cast<std::size_t>(k - 1)];
    switch (kept.Form) {
        case KeptForm::Text:
            return held.starts_with(LabelCell(site, kLabelCell) + LabelCell(sample, kLabelCell));
        case KeptForm::Csv:
            return held.starts_with(CsvField(site) + "," + CsvField(sample) + ",");
        case KeptForm::Sheet:
            return held == SheetText(site) + '\0' + SheetText(sample);
    }
    return false;
}

// Truncates the file in place to its first rows observations; 0 leaves just the header, or an
// empty file for CSV. A count outside 0 to kept.Rows returns false before the file is touched. The
// offsets hold only while the file is unchanged since it was read.
bool CutKeptTable(const KeptTable& kept, int32_t rows) {
    if (rows < 0 || rows > kept.Rows) return false;
    std::error_code ec;
    std::filesystem::resize_file(kept.Name, kept.Starts[static_cast<std::size_t>(rows)], ec);
    return !ec;
}

}  // namespace tkx

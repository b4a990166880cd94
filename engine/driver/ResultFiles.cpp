/*
 * Creates, fills, commits and finishes result tables in three forms: plain text, a sheet of binary
 * records, and an xlsx workbook. Text and sheet output go straight to the output stream. Workbook
 * cells gather as text in Pending, move into the library's book at each Commit, and reach the
 * output file only in Finish, by way of a temporary file. A create or append call comes first,
 * then writes through StreamOf or TableSinksOf with a Commit after each whole batch, then Finish.
 * Failures are kept as a bad stream state and, for workbooks, a Problem text that FailureMessage
 * prefers.
 */
#include "driver/ResultFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

#include "formats/Biff2Reader.h"

#include "reports/TextTables.h"
#include "reports/XlsxTables.h"

namespace tkx {

bool IsOpen(const ResultFile& file) { return file.File.IsOpen(); }

namespace {

// A new empty file in the temporary folder for libxlsxwriter to write; empty when none can be
// made.
std::string TemporaryBookFile() {
    std::error_code ec;
    // mkstemp replaces the six X characters in this string itself, so pattern holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tkx_workbook_XXXXXX").string();
    if (ec) return "";
    const int fd = ::mkstemp(pattern.data());
    // The descriptor is not needed, since the library opens the file by its path; the empty file
    // left behind keeps the name reserved.
    if (fd < 0) return "";
    ::close(fd);
    return pattern;
}

// The workbook's own failure: its Problem names the file and the reason, and the output file is
// marked so that its next commit or its close fails.
bool WorkbookFailed(ResultFile& file, const std::string& reason) {
    // The first failure wins: later ones are mostly its consequences and must not hide the reason.
    if (file.Problem.empty()) file.Problem = "Cannot write the result file " + file.File.Name() + " (" + reason + ").";
    file.File.Stream().setstate(std::ios::badbit);
    return false;
}

// Clearing the name makes a second call do nothing. A failed removal is ignored, as it does not
// affect the result.
void RemoveBookFile(ResultFile& file) {
    if (file.BookFile.empty()) return;
    std::error_code ec;
    std::filesystem::remove(file.BookFile, ec);
    file.BookFile.clear();
}

// Puts the cells gathered since the last commit into the workbook.
bool WriteCells(ResultFile& file) {
    // Takes the text out of Pending and empties it even when an earlier Problem means the cells
    // are dropped, so no batch is written twice. With nothing gathered, the result just tells
    // whether the workbook is still sound.
    const std::string cells = std::move(file.Pending).str();
    file.Pending.str("");
    if (cells.empty() || !file.Problem.empty()) return file.Problem.empty();
    if (!XlsxWriteCells(file.Book, file.BookSheet, cells)) return WorkbookFailed(file, XlsxError(file.Book));
    return true;
}

// Closes a workbook: its file written by the library, then copied through the output file.
bool FinishWorkbook(ResultFile& file) {
    // Cells written since the last Commit are still in Pending, so they must go in before the book
    // is closed.
    bool ok = !file.File.Failed() && WriteCells(file);
    if (ok && !XlsxClose(file.Book)) ok = WorkbookFailed(file, XlsxError(file.Book));
    if (ok) {
        std::ifstream in(file.BookFile, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that could not be opened has its fail bit set without eof, which is how it is
        // told from one read to its end.
        if (!in.good() && !in.eof()) ok = WorkbookFailed(file, "its temporary file cannot be read");
        if (ok) file.File.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    file.Book = XlsxBook{};
    RemoveBookFile(file);
    // Taken before Close so that an earlier stream failure is not reported as one of closing;
    // Problem then stays empty and FailureMessage uses the output file's own message.
    const bool failedBefore = file.File.Failed();
    if (!file.File.Close() && ok) {
        ok = false;
        if (!failedBefore && file.Problem.empty()) {
            file.Problem = "Cannot write the result file " + file.File.Name() + " (is the disk full?).";
        }
    }
    if (!ok) {
        // No half workbook stays: a spreadsheet program could not open it.
        std::error_code ec;
        std::filesystem::remove(file.File.Name(), ec);
    }
    return ok;
}

}  // namespace

// Resets the state left by an earlier use, then opens the real output before the temporary book,
// so an unwritable name fails before any temporary file exists. The output stays empty until
// Finish copies the book into it.
bool CreateWorkbook(ResultFile& file, const std::string& name, const std::string& sheetName, uint32_t frozenRows,
                    const OutputOpener& opener) {
    file.IsSheet = false;
    file.IsWorkbook = true;
    file.Finished = false;
    file.Sheet = SheetFile{};
    file.Problem.clear();
    file.Pending.str("");
    if (!file.File.Open(name, "the result file", opener)) return false;
    file.BookFile = TemporaryBookFile();
    if (file.BookFile.empty() || !XlsxOpen(file.Book, file.BookFile)) {
        RemoveBookFile(file);
        return false;
    }
    file.BookSheet = XlsxAddSheet(file.Book, sheetName);
    // A negative sheet index means the sheet could not be added; the checks stop at the first
    // failure.
    return file.BookSheet >= 0 && XlsxFreezeRows(file.Book, file.BookSheet, frozenRows) && file.File.Commit();
}

// Copies a sheet file's cells directly into the open workbook, not through Pending. Reading fails
// as a whole, but a cell that cannot be written leaves the earlier ones in the book and marks the
// workbook failed.
bool CopySheetCells(ResultFile& workbook, const std::string& sheetFile) {
    if (!IsOpen(workbook) || !workbook.IsWorkbook) return false;
    SheetContents sheet;
    std::string error;
    if (!ReadSheetFile(sheetFile, sheet, error))
        return WorkbookFailed(workbook, "the sheet " + sheetFile + " cannot be read");
    // The last cell written at a place, in row order (the workbook takes its rows in order).
    std::map<std::pair<int, int>, const SheetCell*> cells;
    // A later cell at the same place replaces the earlier pointer. The pointers stay valid because
    // sheet.Cells is not changed after this.
    for (const SheetCell& cell : sheet.Cells) cells[{cell.Row, cell.Col}] = &cell;
    for (const auto& [place, cell] : cells) {
        // Places count from 1 in the sheet and from 0 in the workbook: row 3, column 2 becomes 2,
        // 1.
        const uint32_t row = static_cast<uint32_t>(place.first - 1);
        const uint16_t col = static_cast<uint16_t>(place.second - 1);
        // One attribute byte holds two indexes: the top two bits pick the font, the low six the
        // number format. For example 0x42 gives font 1 and format 2. An index beyond its table
        // falls back to not bold or to "General".
        const std::size_t font = cell->Attr[1] >> 6;
        const bool bold = font < sheet.Fonts.size() && (sheet.Fonts[font].Attributes & 1) != 0;
        bool written = false;
        if (cell->Type == SheetCell::Kind::Label) {
            written = XlsxText(workbook.Book, workbook.BookSheet, row, col, cell->Text, bold);
        } else {
            const std::size_t format = cell->Attr[1] & 0x3F;
            const std::string numberFormat = format < sheet.Formats.size() ? sheet.Formats[format] : "General";
            written = XlsxNumber(workbook.Book, workbook.BookSheet, row, col, cell->Number, numberFormat, bold);
        }
        if (!written) return WorkbookFailed(workbook, XlsxError(workbook.Book));
    }
    return true;
}

std::string FailureMessage(const ResultFile& file) {
    return file.Problem.empty() ? file.File.WriteFailureMessage() : file.Problem;
}

bool CreateText(ResultFile& file, const std::string& name, const char* what, const OutputOpener& opener) {
    file.IsSheet = false;
    file.IsWorkbook = false;
    file.Finished = false;
    file.Sheet = SheetFile{};
    return file.File.Open(name, what, opener);
}

// SheetPreamble returns 0 on success. The commit after it makes the preamble part of what is kept
// if a later write fails.
bool CreateSheet(ResultFile& file, const std::string& name, SheetLayout layout, const std::string& versionText,
                 const std::string& date, const OutputOpener& opener) {
    file.IsSheet = true;
    file.IsWorkbook = false;
    file.Finished = false;
    file.Sheet = SheetFile{};
    if (!file.File.Open(name, "the result file", opener)) return false;
    return SheetPreamble(file.File.Stream(), name, file.Sheet, layout, versionText, date) == 0 && file.File.Commit();
}

bool AppendToTable(ResultFile& file, const std::string& name, bool sheet) {
    file.IsSheet = sheet;
    file.Finished = false;
    file.Sheet = SheetFile{};
    if (!file.File.OpenToAppend(name, "the result file")) return false;
    // No preamble is written when appending, so the sheet writer must be given its stream here.
    if (sheet) file.Sheet.out = &file.File.Stream();
    return true;
}

bool CreateTable(ResultFile& file, TableFileKind kind, const std::string& name, const std::string& versionText,
                 const std::string& date, const OutputOpener& opener) {
    switch (kind) {
        case TableFileKind::Text:
            return CreateText(file, name, "the result file", opener);
        case TableFileKind::Sheet:
            return CreateSheet(file, name, SheetLayout::ResultTable, versionText, date, opener);
        case TableFileKind::Workbook: {
            // The sheet is named after the table: "sim" of "run.sim.xlsx".
            const std::string stem = std::filesystem::path(name).stem().string();
            const std::size_t dot = stem.find_last_of('.');
            // A name with no inner dot uses its whole stem: "run.xlsx" gives the sheet "run".
            return CreateWorkbook(file, name, dot == std::string::npos ? stem : stem.substr(dot + 1), kXlsxTitleRows,
                                  opener);
        }
        case TableFileKind::None:
            break;
    }
    return false;
}

void WriteHeader(ResultFile& file, HeaderKind kind, const std::array<std::string, 4>& header) {
    switch (kind) {
        case HeaderKind::Lines:
            for (const std::string& line : header) file.File.Stream() << line << kLineEnd;
            break;
        case HeaderKind::SheetCells:
            // Sheet rows count from 1 and the array from 0, hence row - 1.
            for (int row = 1; row <= 4; ++row) SheetLabel(header[row - 1], row, 1, kDataStyle, file.Sheet);
            break;
        case HeaderKind::None:
            break;
    }
}

// The kind of sim decides for both files, so the two must be of the same kind. Sinks of the other
// kind are null, as is the stream of a file that is not open.
TableSinks TableSinksOf(ResultFile& sim, ResultFile& det) {
    if (sim.IsSheet) return TableSinks{nullptr, nullptr, &sim.Sheet, &det.Sheet};
    return TableSinks{StreamOf(sim), StreamOf(det), nullptr, nullptr};
}

std::ostream* StreamOf(ResultFile& file) {
    if (!IsOpen(file)) return nullptr;
    return file.IsWorkbook ? &file.Pending : &file.File.Stream();
}

bool Commit(ResultFile& file) {
    // The result can be ignored: a failure marks the output stream bad, so the commit below fails
    // too.
    if (file.IsWorkbook && IsOpen(file)) WriteCells(file);
    if (file.IsSheet && file.Sheet.failed && !file.File.Failed()) {
        // The sheet writer saw a write fail: what it wrote since the last commit is not whole.
        file.File.Stream().setstate(std::ios::badbit);
    }
    return file.File.Commit();
}

// Ends the file once; a repeated call only reports how the first went. A workbook goes through
// FinishWorkbook, and a sheet gets its EOF record before closing.
bool Finish(ResultFile& file) {
    if (file.Finished) return !file.File.Failed() && file.Problem.empty();
    file.Finished = true;
    if (file.IsWorkbook) return !IsOpen(file) ? file.Problem.empty() : FinishWorkbook(file);
    bool ok = !file.File.Failed();
    if (IsOpen(file)) {
        if (file.IsSheet && !file.Sheet.failed) SheetClose(file.Sheet);  // the EOF record
        // Tested again because writing the EOF record can itself fail; the bad bit then makes
        // Close report it.
        if (file.IsSheet && file.Sheet.failed) file.File.Stream().setstate(std::ios::badbit);
        ok = file.File.Close();
    }
    file.Sheet = SheetFile{};
    if (ok || !file.IsSheet) return ok;

    // The file has been cut back to its last complete rows; a sheet gets the EOF record that
    // ends its records, where the disk allows.
    std::error_code ec;
    const std::string& name = file.File.Name();
    // Only a regular file can be appended to and cut back, so a device or a missing file is left
    // alone.
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    const std::uintmax_t kept = std::filesystem::file_size(name, ec);
    if (ec) return false;
    std::ofstream out(name, std::ios::binary | std::ios::app);
    const std::string eof = EncodeEof();
    out.write(eof.data(), static_cast<std::streamsize>(eof.size()));
    out.close();
    // A partly written EOF record is cut off again, back to the size before it. The result is
    // false even when the record went in, because rows were lost.
    if (out.fail()) std::filesystem::resize_file(name, kept, ec);
    return false;
}

}  // namespace tkx

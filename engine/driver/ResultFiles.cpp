#include "driver/ResultFiles.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "reports/TextTables.h"

namespace tkx {

bool IsOpen(const ResultFile& file) { return file.File.IsOpen(); }

bool CreateText(ResultFile& file, const std::string& name, const char* what, const OutputOpener& opener) {
    file.IsSheet = false;
    file.Finished = false;
    file.Sheet = SheetFile{};
    return file.File.Open(name, what, opener);
}

bool CreateSheet(ResultFile& file, const std::string& name, SheetLayout layout, const std::string& versionText,
                 const std::string& date, const OutputOpener& opener) {
    file.IsSheet = true;
    file.Finished = false;
    file.Sheet = SheetFile{};
    if (!file.File.Open(name, "the result file", opener)) return false;
    return SheetPreamble(file.File.Stream(), name, file.Sheet, layout, versionText, date) == 0 &&
           file.File.Commit();
}

bool AppendToTable(ResultFile& file, const std::string& name, bool sheet) {
    file.IsSheet = sheet;
    file.Finished = false;
    file.Sheet = SheetFile{};
    if (!file.File.OpenToAppend(name, "the result file")) return false;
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
            for (int row = 1; row <= 4; ++row) SheetLabel(header[row - 1], row, 1, kDataStyle, file.Sheet);
            break;
        case HeaderKind::None:
            break;
    }
}

TableSinks TableSinksOf(ResultFile& sim, ResultFile& det) {
    if (sim.IsSheet) return TableSinks{nullptr, nullptr, &sim.Sheet, &det.Sheet};
    return TableSinks{StreamOf(sim), StreamOf(det), nullptr, nullptr};
}

std::ostream* StreamOf(ResultFile& file) { return IsOpen(file) ? &file.File.Stream() : nullptr; }

bool Commit(ResultFile& file) {
    if (file.IsSheet && file.Sheet.failed && !file.File.Failed()) {
        // The sheet writer saw a write fail: what it wrote since the last commit is not whole.
        file.File.Stream().setstate(std::ios::badbit);
    }
    return file.File.Commit();
}

bool Finish(ResultFile& file) {
    if (file.Finished) return !file.File.Failed();
    file.Finished = true;
    bool ok = !file.File.Failed();
    if (IsOpen(file)) {
        if (file.IsSheet && !file.Sheet.failed) SheetClose(file.Sheet);  // the EOF record
        if (file.IsSheet && file.Sheet.failed) file.File.Stream().setstate(std::ios::badbit);
        ok = file.File.Close();
    }
    file.Sheet = SheetFile{};
    if (ok || !file.IsSheet) return ok;

    // The file has been cut back to its last complete rows; a sheet gets the EOF record that
    // ends its records, where the disk allows.
    std::error_code ec;
    const std::string& name = file.File.Name();
    if (!std::filesystem::is_regular_file(name, ec)) return false;
    const std::uintmax_t kept = std::filesystem::file_size(name, ec);
    if (ec) return false;
    std::ofstream out(name, std::ios::binary | std::ios::app);
    const std::string eof = EncodeEof();
    out.write(eof.data(), static_cast<std::streamsize>(eof.size()));
    out.close();
    if (out.fail()) std::filesystem::resize_file(name, kept, ec);
    return false;
}

}  // namespace tkx

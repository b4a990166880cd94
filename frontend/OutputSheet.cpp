#include "frontend/OutputSheet.h"

#include "formats/Biff2Writer.h"
#include "formats/XlsxWriter.h"
#include "frontend/NumberCell.h"

namespace tkx {

bool WriteOutputSheet(const std::string& path, const Grid& output, std::string& error) {
    SheetFile file;
    if (SheetOpen(path, file) != 0) {
        error = "Cannot write the output sheet " + path + ".";
        return false;
    }
    int status = 0;
    status |= SheetFont("Arial", 10, 0, file);  // font 0: cells
    status |= SheetFont("Arial", 10, 1, file);  // font 1: titles and units, bold
    status |= SheetColWidth(1, kOutputCols, 14, file);
    for (int row = 0; row < output.Rows; ++row) {
        for (int col = 0; col < output.Cols; ++col) {
            const std::string& text = output.At(row, col);
            if (text.empty()) continue;
            CellStyle style;
            if (row == 1 || row == 2) style.F = 64;
            if (const std::optional<double> number = ParseNumber(text)) {
                status |= SheetNumber(*number, row + 1, col + 1, style, file);
            } else {
                status |= SheetLabel(text, row + 1, col + 1, style, file);
            }
        }
    }
    status |= SheetClose(file);
    if (status != 0) {
        error = "Cannot write the output sheet " + path + " completely.";
        return false;
    }
    return true;
}

bool WriteOutputWorkbook(const std::string& path, const std::string& sheetName, const Grid& output,
                         std::string& error) {
    XlsxBook book;
    bool ok = XlsxOpen(book, path);
    const int sheet = ok ? XlsxAddSheet(book, sheetName) : -1;
    ok = ok && sheet >= 0;
    for (int row = 0; ok && row < output.Rows; ++row) {
        const bool bold = row == 1 || row == 2;
        for (int col = 0; ok && col < output.Cols; ++col) {
            const std::string& text = output.At(row, col);
            if (text.empty()) continue;
            const auto r = static_cast<uint32_t>(row);
            const auto c = static_cast<uint16_t>(col);
            if (const std::optional<double> number = ParseNumber(text)) {
                ok = XlsxNumber(book, sheet, r, c, *number, "General", bold);
            } else {
                ok = XlsxText(book, sheet, r, c, text, bold);
            }
        }
    }
    // The close writes the file; it also ends a workbook whose cells failed.
    ok = XlsxClose(book) && ok;
    if (!ok) {
        error = "Cannot write the output sheet " + path + ".";
        if (!XlsxError(book).empty()) error += "\n" + XlsxError(book);
        return false;
    }
    return true;
}

}  // namespace tkx

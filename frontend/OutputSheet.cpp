#include "frontend/OutputSheet.h"

#include "frontend/NumberCell.h"
#include "formats/Biff2Writer.h"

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

}  // namespace tkx

#include "reports/SheetTables.h"

#include <cstdio>

namespace tkx {

namespace {

constexpr double kMarginInches = 1.5;
constexpr int kRowPoints = 16;

// The data cell of a column: a text, a number, or "NA" for a missing value.
int WriteDataCell(SheetFile& sheet, const TableColumn& column, int row, int col) {
    const CellStyle style = column.TitleFont ? kTitleStyle : kDataStyle;
    if (column.Kind == CellKind::Label) return SheetLabel(column.Text, row, col, style, sheet);
    if (!column.Value) return SheetLabel("NA", row, col, style, sheet);
    return SheetNumber(*column.Value, row, col, style, sheet);
}

// The sheet settings after the records every file starts with.
int WriteSheetSettings(const std::string& fileName, SheetFile& sheet, SheetLayout layout,
                       const std::string& versionText, const std::string& date) {
    SheetGridlines(true, sheet);
    for (uint16_t margin : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin}) {
        SheetMargin(margin, kMarginInches, sheet);
    }
    SheetFont("Arial", 10, 0, sheet);
    SheetFont("Arial", 10, 1, sheet);
    SheetFont("Arial", 10, 5, sheet);
    SheetFont("Courier", 18, 2, sheet);
    if (layout == SheetLayout::ResultTable) {
        SheetColWidth(1, 2, 25, sheet);
        SheetColWidth(3, 3, 12, sheet);
    } else {
        SheetColWidth(1, 7, 20, sheet);
        SheetColWidth(8, 8, 12, sheet);
    }
    SheetRowHeight(kRowPoints, sheet);
    SheetHeader("TKX version " + versionText, sheet);
    SheetFooter("TKX Output File, " + fileName + ", created " + date, sheet);
    return sheet.failed ? -1 : 0;
}

}  // namespace

int SheetPreamble(const std::string& fileName, SheetFile& sheet, SheetLayout layout, const std::string& versionText,
                  const std::string& date) {
    if (SheetOpen(fileName, sheet) != 0) return -1;
    return WriteSheetSettings(fileName, sheet, layout, versionText, date);
}

int SheetPreamble(std::ostream& out, const std::string& fileName, SheetFile& sheet, SheetLayout layout,
                  const std::string& versionText, const std::string& date) {
    if (SheetAttach(out, sheet) != 0) return -1;
    return WriteSheetSettings(fileName, sheet, layout, versionText, date);
}

std::string SheetDate(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
    return text;
}

int WriteSheetRows(SheetFile& sheet, const TableDescription& table, int32_t obsNumber, bool withTitles) {
    if (table.Columns.empty()) return sheet.failed ? -1 : 0;
    const int dataRow = obsNumber + kSheetFirstDataRow - 1;
    int col = 0;
    for (const TableColumn& column : table.Columns) {
        ++col;
        if (withTitles) {
            SheetLabel(column.Title, kSheetTitleRow, col, kTitleStyle, sheet);
            if (table.UnitRow && column.UnitCell) SheetLabel(column.Unit, kSheetUnitRow, col, kTitleStyle, sheet);
        }
        WriteDataCell(sheet, column, dataRow, col);
    }
    return sheet.failed ? -1 : 0;
}

int WriteSimSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    return WriteSheetRows(sheet, SimTableColumns(in, TableForm::Sheet, modelpH, obsNumber == 1), obsNumber,
                          obsNumber == 1);
}

int WriteDetSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in) {
    return WriteSheetRows(sheet, DetTableColumns(in, TableForm::Sheet, obsNumber == 1), obsNumber, obsNumber == 1);
}

}  // namespace tkx

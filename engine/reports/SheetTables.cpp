/*
 * Turns table descriptions into sheet records: first the settings a sheet opens with, then the
 * cells of one observation per call. The two SheetPreamble overloads differ only in how they open
 * the sheet and share WriteSheetSettings; WriteSimSheet and WriteDetSheet build a description and
 * hand it to WriteSheetRows. The results of the single record calls are dropped there, and the
 * settings and row writers report from sheet.failed once at their end.
 */
#include "reports/SheetTables.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tkx {

namespace {

constexpr double kMarginInches = 1.5;
constexpr int kRowPoints = 16;

// The data cell of a column: a text, a number, or "NA" for a missing value.
int WriteDataCell(SheetFile& sheet, const TableColumn& column, const CellValue& cell, int row, int col) {
    const CellStyle style = column.TitleFont ? kTitleStyle : kDataStyle;
    // Labels are written whatever Present says, so only a missing number turns into "NA".
    if (column.Kind == CellKind::Label) return SheetLabel(cell.Text, row, col, style, sheet);
    if (!cell.Present) return SheetLabel("NA", row, col, style, sheet);
    return SheetNumber(cell.Value, row, col, style, sheet);
}

// The sheet settings after the records every file starts with.
int WriteSheetSettings(const std::string& fileName, SheetFile& sheet, SheetLayout layout,
                       const std::string& versionText, const std::string& date) {
    SheetGridlines(true, sheet);
    for (uint16_t margin : {kTopMargin, kLeftMargin, kRightMargin, kBottomMargin}) {
        SheetMargin(margin, kMarginInches, sheet);
    }
    // Cell styles refer to a font by its position among these records, so their order matters: the
    // bold font of kTitleStyle is the second.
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
    // The remainders bound each field, so the text fits the buffer for any int: a year of 12016
    // gives "2016", and even negative parts need at most 13 characters.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
    return text;
}

int WriteSheetRows(SheetFile& sheet, const TableDescription& layout, std::span<const CellValue> cells,
                   int32_t obsNumber, bool withTitles) {
    const std::size_t count = std::min(layout.Columns.size(), cells.size());
    // An empty row is no error by itself, but an earlier failure of the sheet is still reported.
    if (count == 0) return sheet.failed ? -1 : 0;
    // Observations count from 1: observation 1 goes to row 7, observation 3 to row 9.
    const int dataRow = obsNumber + kSheetFirstDataRow - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const TableColumn& column = layout.Columns[i];
        const int col = static_cast<int>(i) + 1;
        if (withTitles) {
            SheetLabel(column.Title, kSheetTitleRow, col, kTitleStyle, sheet);
            // Without a unit cell the position stays unwritten, which differs from a cell holding
            // an empty text.
            if (layout.UnitRow && column.UnitCell) SheetLabel(column.Unit, kSheetUnitRow, col, kTitleStyle, sheet);
        }
        WriteDataCell(sheet, column, cells[i], dataRow, col);
    }
    return sheet.failed ? -1 : 0;
}

int WriteSheetRows(SheetFile& sheet, const TableDescription& table, int32_t obsNumber, bool withTitles) {
    std::vector<CellValue> cells;
    DescribedValues(table, cells);
    return WriteSheetRows(sheet, table, cells, obsNumber, withTitles);
}

int WriteSimSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    // Titles depend on observation 1 alone: a sheet that starts with observation 2 gets no title
    // or unit rows.
    return WriteSheetRows(sheet, SimTableColumns(in, TableForm::Sheet, modelpH, obsNumber == 1), obsNumber,
                          obsNumber == 1);
}

int WriteDetSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in) {
    return WriteSheetRows(sheet, DetTableColumns(in, TableForm::Sheet, obsNumber == 1), obsNumber, obsNumber == 1);
}

}  // namespace tkx

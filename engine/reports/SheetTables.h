#pragma once
// The sheet forms of the two result tables (".sim.xls", ".det.xls"): the preamble every sheet of
// the engine opens with, and per observation the cells of the table's description. Rows 1 to 4
// of column 1 hold the run's four header texts, row 5 the titles, row 6 the units, and row
// observation + 6 the observation's cells:
//   row 5:  Site Label | Sample Label | Mode       | pH  | Dis. Cu  ...
//   row 6:                                               | mol/L    ...
//   row 7:  Bay 1      | S-001        | Speciation | 8.1 | 1.5E-08  ...
// Titles and units are in the bold font, data in the plain one; a missing value is the text "NA".

#include <cstdint>
#include <span>
#include <string>

#include "formats/Biff2Writer.h"
#include "reports/TableColumns.h"

namespace tkx {

/// Column widths of a sheet: the result tables' or the criteria table's.
enum class SheetLayout : uint8_t { ResultTable, CriteriaTable };

/// Style of title and unit cells: bold font, general format, left-aligned.
inline constexpr CellStyle kTitleStyle{64, 1, 0, 0};
/// Style of data cells: plain font, general format, left-aligned.
inline constexpr CellStyle kDataStyle{0, 1, 0, 0};

/// Sheet row of the title row, the unit row and observation 1's data.
inline constexpr int kSheetTitleRow = 5;
inline constexpr int kSheetUnitRow = 6;
inline constexpr int kSheetFirstDataRow = 7;
/// The rows a sheet file's 16-bit row numbers reach, and so the observations of a result sheet.
inline constexpr int kSheetMaxRows = 65536;
inline constexpr int32_t kSheetMaxObservations = kSheetMaxRows - kSheetFirstDataRow + 1;

/// Creates fileName (replacing an existing file) and writes the sheet settings: gridlines,
/// margins of 1.5 inch, the four fonts, the layout's column widths, rows of 16 points, the
/// header "TKX version " + versionText and the footer naming the file and the date
/// (mm-dd-yyyy). 0, or -1 when the file cannot be created or written.
int SheetPreamble(const std::string& fileName, SheetFile& sheet, SheetLayout layout, const std::string& versionText,
                  const std::string& date);

/// The same written to a stream the caller owns (the run's output file), fileName naming the
/// file in the footer.
int SheetPreamble(std::ostream& out, const std::string& fileName, SheetFile& sheet, SheetLayout layout,
                  const std::string& versionText, const std::string& date);

/// The date as the sheet footer gives it: mm-dd-yyyy.
std::string SheetDate(int year, int month, int day);

/// Writes the title and unit rows when withTitles, then the data row of the observation;
/// 0, or -1 when a write failed. Writes nothing for an empty description.
int WriteSheetRows(SheetFile& sheet, const TableDescription& table, int32_t obsNumber, bool withTitles);

/// The same for a row given as a layout and the values of its columns (one per column).
int WriteSheetRows(SheetFile& sheet, const TableDescription& layout, std::span<const CellValue> cells,
                   int32_t obsNumber, bool withTitles);

/// The main table's cells of one observation (titles and units with observation 1); modelpH is
/// the shared pH variable, which the writer updates. 0, or -1 when a write failed.
int WriteSimSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in, float& modelpH);

/// The detail table's cells of one observation (titles and units with observation 1).
/// 0, or -1 when a write failed.
int WriteDetSheet(SheetFile& sheet, int32_t obsNumber, const ReportInput& in);

}  // namespace tkx

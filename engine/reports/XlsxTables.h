#pragma once
// The workbook forms of the two result tables (".sim.xlsx", ".det.xlsx", /O5): the cells of the
// CSV tables (the data form) as workbook cells, gathered as bytes for formats/XlsxWriter (rows
// are made on worker threads in a parallel run; the run's writer puts them into the workbook).
// Row 1 holds the titles, row 2 the units (both bold, kept in view), row n + 2 observation n:
//   Site Label | Sample Label | Mode       | pH   | Dis. Cu   ...
//              |              |            |      | mol/L     ...
//   Bay 1      | S-001        | Speciation | 8.10 | 1.500E-08 ...
// Labels are text cells; numbers are number cells with a format per column (the pH with two
// decimals, amounts in scientific notation, the rest in the general format); NA is an empty
// cell; a value that is not finite is the text the CSV holds ("nan", "inf").

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "reports/TableColumns.h"

namespace tkx {

/// Rows of the workbook above observation 1's: titles and units.
inline constexpr uint32_t kXlsxTitleRows = 2;

/// The number format of a column's cells: "0.00" for the pH, "0.000E+00" for amounts
/// (mol, nmol, eq), "General" for the rest.
std::string XlsxNumberFormat(const TableColumn& column);

/// Appends the title and unit rows when withTitles, then the observation's data row, as
/// XlsxWriter cells. Appends nothing for an empty description.
void AppendXlsxRows(std::string& cells, const TableDescription& table, int32_t obsNumber, bool withTitles);

/// The same for a row given as a titled layout and the values of its columns (one per column).
void AppendXlsxRows(std::string& cells, const TableDescription& layout, std::span<const CellValue> values,
                    int32_t obsNumber, bool withTitles);

/// The main table's cells of one observation (titles and units with observation 1); modelpH is
/// the shared pH variable, which the writer updates.
void WriteSimXlsx(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH);

/// The detail table's cells of one observation (titles and units with observation 1).
void WriteDetXlsx(std::ostream& out, int32_t obsNumber, const ReportInput& in);

}  // namespace tkx

#pragma once
// The comma-separated forms of the two result tables (".sim.csv", ".det.csv", /O2): the cells
// of the data form (the sheet form's, with every component total) as RFC 4180 rows, UTF-8,
// without the sheets' four header texts, so that a spreadsheet program or a data-frame library
// reads them as they are (a label that a spreadsheet would take as a formula gets a leading
// apostrophe):
//   Site Label,Sample Label,Mode,pH,Dis. Cu,...
//   ,,,,mol/L,...
//   Bay 1,S-001,Speciation,8.1,1.5e-08,...
// A missing value is an empty field; numbers are the shortest text that reads back as the
// value (of its 32 bits for a 32-bit quantity such as the pH).

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "reports/TableColumns.h"

namespace tkx {

/// Appends the title and unit rows when withTitles, then the description's data row.
/// Writes nothing for an empty description.
void WriteCsvRows(std::ostream& out, const TableDescription& table, bool withTitles);

/// Appends the layout's title and unit rows to `out`.
void AppendCsvTitles(std::string& out, const TableDescription& layout);

/// Appends a data row to `out`: per column of the layout the value of the same position in
/// `cells`, then CR LF.
void AppendCsvDataRow(std::string& out, const TableDescription& layout, std::span<const CellValue> cells);

/// The main table's rows of one observation (titles and units with observation 1); modelpH is
/// the shared pH variable, which the writer updates.
void WriteSimCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH);

/// The detail table's rows of one observation (titles and units with observation 1).
void WriteDetCsv(std::ostream& out, int32_t obsNumber, const ReportInput& in);

/// A cell value as the CSV holds it: the shortest decimal text that reads back as the value,
/// of its float when single.
std::string CsvNumber(double value, bool single);

}  // namespace tkx

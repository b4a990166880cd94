#pragma once
// The text forms of the two result tables, one row per observation appended to an open stream:
// the main table (".sim.txt": labels, mode, pH, the metal's dissolved, free, organic-bound and
// BL-bound amounts, DOC, humic share, component totals) and the detail table (".det.txt": every
// species, organic-bound totals, solid phases, charge, ionic strength, temperature, sizes,
// iteration count, totals). Rows are fixed-width cells without separators (labels 22
// characters, main-table cells 15, detail-table cells 17), for example
//                   Site 1              Sample 1     Speciation         8.1000      1.500E-08 ...
// Missing values print "NA". Open the stream in binary mode: rows end with CR LF themselves.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "reports/TableColumns.h"

namespace tkx {

/// Appends the title and unit rows (observation 1 only) and the observation's row; modelpH is
/// the shared pH variable, which the writer updates and prints. Writes nothing when System or
/// Names is missing.
void WriteSimTable(std::ostream& out, int32_t obsNumber, const ReportInput& in, float& modelpH);

/// Appends the title row (observation 1 only) and the observation's row of the detail table.
/// Writes nothing when System or Names is missing.
void WriteDetTable(std::ostream& out, int32_t obsNumber, const ReportInput& in);

/// Appends the description's title row (and unit row, when the form has one) when withTitles,
/// then its data row, as fixed-width text cells. Writes nothing for an empty description.
void WriteTextRows(std::ostream& out, const TableDescription& table, bool withTitles);

/// Appends the layout's title row, and its unit row when the form has one, to `out`.
void AppendTextTitles(std::string& out, const TableDescription& layout);

/// Appends a data row to `out`: per column of the layout its cell with the value of the same
/// position in `cells`, then the line end. The cells are written into a buffer of the stack that
/// goes to `out` in pieces of a few kilobytes, so that `out` is neither grown nor filled in
/// advance once per cell.
void AppendTextRow(std::string& out, const TableDescription& layout, std::span<const CellValue> cells);

/// The line end of every text output of the engine.
inline constexpr const char* kLineEnd = "\r\n";

}  // namespace tkx

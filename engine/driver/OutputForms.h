#pragma once
// The forms of the result tables (/O1 .. /O5) as one table: per form its option, the extension
// of its two table files, how those files are opened, how the run's four header lines go into
// them, the writer of one observation's rows and the most observations its files hold. The
// option reader and the run look a form up here; nothing else knows a form's number. A new form
// is one entry (and its renderer in reports/).

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/KeptRows.h"
#include "formats/Biff2Writer.h"
#include "reports/TableColumns.h"

namespace tkx {

/// The output forms, numbered as their options (/O1 .. /O5).
enum class OutputForm : int16_t { Text = 1, Csv = 2, Sheet = 3, None = 4, Xlsx = 5 };

/// How a form's table files are opened: as text (bytes as the writers give them), as BIFF2
/// sheets (the sheet preamble first), as .xlsx workbooks (the writers' cells gathered and the
/// file written at the close), or not at all.
enum class TableFileKind : uint8_t { None, Text, Sheet, Workbook };

/// Where the run's four header lines go in a form's table files: text lines, cells in rows 1 to
/// 4 of column 1, or nowhere (the tables start with their titles).
enum class HeaderKind : uint8_t { None, Lines, SheetCells };

/// Where one observation's rows of the main (Sim) and the detail (Det) table go: streams for a
/// form opened as text or as workbooks (whose writers give cells as bytes), sheets for one
/// opened as sheets.
/// A form opened as text or as workbooks appends its rows to SimText and DetText instead of the
/// streams when they are set.
struct TableSinks {
    std::ostream* Sim = nullptr;
    std::ostream* Det = nullptr;
    SheetFile* SimSheet = nullptr;
    SheetFile* DetSheet = nullptr;
    std::string* SimText = nullptr;
    std::string* DetText = nullptr;
};

/// What the row writers of one line of computation keep from one row to the next: per table
/// the layout of its columns (with the storage of a row's values), worked out at the first row
/// and again when the definition changes, and the storage a row's bytes pass through, so that a
/// row allocates nothing once the first rows are written.
struct TableRows {
    TableLayout Sim;
    TableLayout Det;
    std::string Bytes;
};

/// Makes the next row work its layouts out again (another definition is in force).
void ForgetLayouts(TableRows& rows);

/// Writes one observation's rows of both tables (the titles with observation 1); modelpH is the
/// shared pH variable, which the writer updates.
using TableRowWriter = void (*)(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH,
                                TableRows& rows);

struct OutputFormEntry {
    OutputForm Form = OutputForm::Text;
    /// The option that selects it ("/O1").
    std::string_view Option;
    /// Of both table files, after ".sim" and ".det" (".txt"); empty for a form without tables.
    std::string_view Extension;
    TableFileKind Opens = TableFileKind::None;
    HeaderKind Header = HeaderKind::None;
    /// Null for a form without tables.
    TableRowWriter WriteRows = nullptr;
    /// The form writes per-observation tables.
    bool Tables = false;
    /// The most observations its table files hold; 0 for no limit.
    int32_t MaxObservations = 0;
    /// /CONTINUE can append to its tables, read back as this kind of table.
    bool Continuable = false;
    KeptForm Kept = KeptForm::Text;
    /// A criteria run also writes the criteria sheet's cells as a workbook (".wqc.xlsx").
    bool CriteriaWorkbook = false;
};

/// Every form, in the order of their options.
std::span<const OutputFormEntry> OutputForms();

/// The entry of a form.
const OutputFormEntry& FormEntry(OutputForm form);

}  // namespace tkx

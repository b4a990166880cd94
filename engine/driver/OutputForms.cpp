#include "driver/OutputForms.h"

#include <array>

#include "formats/XlsxWriter.h"

#include "reports/CsvTables.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"
#include "reports/XlsxTables.h"

namespace tkx {

namespace {

// The layout `make` gives for the row's values already gathered into rows.Cells, made anew when
// the values have another column count (a definition the layout was not made from).
template <class Make>
const TableDescription& FittingLayout(TableLayout& layout, const TableRows& rows, const Make& make) {
    const TableDescription* table = &make(layout);
    if (table->Columns.size() != rows.Cells.size()) {
        layout.Made = false;
        table = &make(layout);
    }
    return *table;
}

// The row's values gathered into the writers' storage, and the layout that fits them.
const TableDescription& SimRow(TableRows& rows, const ReportInput& in, TableForm form, float& modelpH) {
    SimTableValues(in, form, modelpH, rows.Cells);
    return FittingLayout(rows.Sim, rows, [&](TableLayout& layout) -> const TableDescription& {
        return SimLayout(layout, in, form, modelpH);
    });
}

const TableDescription& DetRow(TableRows& rows, const ReportInput& in, TableForm form) {
    DetTableValues(in, form, rows.Cells);
    return FittingLayout(rows.Det, rows,
                         [&](TableLayout& layout) -> const TableDescription& { return DetLayout(layout, in, form); });
}

// The bytes `append` makes go to the caller's string when there is one, else through the
// writers' own to the stream.
template <class Append>
void Put(std::ostream* out, std::string* text, std::string& bytes, const Append& append) {
    if (text != nullptr) {
        append(*text);
        return;
    }
    bytes.clear();
    append(bytes);
    out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The rows of a form whose table files take bytes: the titles with observation 1, then the row.
using TitlesAppender = void (*)(std::string& out, const TableDescription& layout);
using RowAppender = void (*)(std::string& out, const TableDescription& layout, std::span<const CellValue> cells);

void ByteRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows,
              TableForm form, TitlesAppender titles, RowAppender row) {
    const TableDescription& sim = SimRow(rows, in, form, modelpH);
    Put(sinks.Sim, sinks.SimText, rows.Bytes, [&](std::string& out) {
        if (obsNumber == 1) titles(out, sim);
        row(out, sim, rows.Cells);
    });
    const TableDescription& det = DetRow(rows, in, form);
    Put(sinks.Det, sinks.DetText, rows.Bytes, [&](std::string& out) {
        if (obsNumber == 1) titles(out, det);
        row(out, det, rows.Cells);
    });
}

void TextRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows) {
    ByteRows(sinks, obsNumber, in, modelpH, rows, TableForm::Text, AppendTextTitles, AppendTextRow);
}

void CsvRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows) {
    ByteRows(sinks, obsNumber, in, modelpH, rows, TableForm::Data, AppendCsvTitles, AppendCsvDataRow);
}

// A failed write marks the sheet; the run's commit after the rows reports it.
void SheetRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows) {
    const TableDescription& sim = SimRow(rows, in, TableForm::Sheet, modelpH);
    WriteSheetRows(*sinks.SimSheet, sim, rows.Cells, obsNumber, obsNumber == 1);
    const TableDescription& det = DetRow(rows, in, TableForm::Sheet);
    WriteSheetRows(*sinks.DetSheet, det, rows.Cells, obsNumber, obsNumber == 1);
}

// The cells go to the workbook at the run's commit after the rows.
void XlsxRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows) {
    const TableDescription& sim = SimRow(rows, in, TableForm::Data, modelpH);
    Put(sinks.Sim, sinks.SimText, rows.Bytes,
        [&](std::string& out) { AppendXlsxRows(out, sim, rows.Cells, obsNumber, obsNumber == 1); });
    const TableDescription& det = DetRow(rows, in, TableForm::Data);
    Put(sinks.Det, sinks.DetText, rows.Bytes,
        [&](std::string& out) { AppendXlsxRows(out, det, rows.Cells, obsNumber, obsNumber == 1); });
}

// Form, option, extension, opening, header, rows, tables, most observations, /CONTINUE and the
// kept tables' kind, the criteria workbook.
constexpr std::array<OutputFormEntry, 5> kForms = {{
    {OutputForm::Text, "/O1", ".txt", TableFileKind::Text, HeaderKind::Lines, TextRows, true, 0, true, KeptForm::Text,
     false},
    {OutputForm::Csv, "/O2", ".csv", TableFileKind::Text, HeaderKind::None, CsvRows, true, 0, true, KeptForm::Csv,
     false},
    {OutputForm::Sheet, "/O3", ".xls", TableFileKind::Sheet, HeaderKind::SheetCells, SheetRows, true,
     kSheetMaxObservations, true, KeptForm::Sheet, false},
    {OutputForm::None, "/O4", "", TableFileKind::None, HeaderKind::None, nullptr, false, 0, false, KeptForm::Text,
     false},
    {OutputForm::Xlsx, "/O5", ".xlsx", TableFileKind::Workbook, HeaderKind::None, XlsxRows, true,
     static_cast<int32_t>(kXlsxMaxRows - kXlsxTitleRows), false, KeptForm::Text, true},
}};

}  // namespace

void ForgetLayouts(TableRows& rows) {
    rows.Sim.Made = false;
    rows.Det.Made = false;
}

std::span<const OutputFormEntry> OutputForms() { return kForms; }

const OutputFormEntry& FormEntry(OutputForm form) {
    for (const OutputFormEntry& entry : kForms) {
        if (entry.Form == form) return entry;
    }
    return kForms[0];
}

}  // namespace tkx

#include "driver/OutputForms.h"

#include <array>

#include "formats/XlsxWriter.h"

#include "reports/CsvTables.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"
#include "reports/XlsxTables.h"

namespace tkx {

namespace {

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
    const TableRow sim = SimRowValues(rows.Sim, in, form, modelpH);
    Put(sinks.Sim, sinks.SimText, rows.Bytes, [&](std::string& out) {
        if (obsNumber == 1) titles(out, sim.Layout);
        row(out, sim.Layout, sim.Cells);
    });
    const TableRow det = DetRowValues(rows.Det, in, form);
    Put(sinks.Det, sinks.DetText, rows.Bytes, [&](std::string& out) {
        if (obsNumber == 1) titles(out, det.Layout);
        row(out, det.Layout, det.Cells);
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
    const TableRow sim = SimRowValues(rows.Sim, in, TableForm::Sheet, modelpH);
    WriteSheetRows(*sinks.SimSheet, sim.Layout, sim.Cells, obsNumber, obsNumber == 1);
    const TableRow det = DetRowValues(rows.Det, in, TableForm::Sheet);
    WriteSheetRows(*sinks.DetSheet, det.Layout, det.Cells, obsNumber, obsNumber == 1);
}

// The cells go to the workbook at the run's commit after the rows.
void XlsxRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH, TableRows& rows) {
    const TableRow sim = SimRowValues(rows.Sim, in, TableForm::Data, modelpH);
    Put(sinks.Sim, sinks.SimText, rows.Bytes,
        [&](std::string& out) { AppendXlsxRows(out, sim.Layout, sim.Cells, obsNumber, obsNumber == 1); });
    const TableRow det = DetRowValues(rows.Det, in, TableForm::Data);
    Put(sinks.Det, sinks.DetText, rows.Bytes,
        [&](std::string& out) { AppendXlsxRows(out, det.Layout, det.Cells, obsNumber, obsNumber == 1); });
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

#include "driver/OutputForms.h"

#include <array>

#include "formats/XlsxWriter.h"

#include "reports/CsvTables.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"
#include "reports/XlsxTables.h"

namespace tkx {

namespace {

void TextRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteSimTable(*sinks.Sim, obsNumber, in, modelpH);
    WriteDetTable(*sinks.Det, obsNumber, in);
}

void CsvRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteSimCsv(*sinks.Sim, obsNumber, in, modelpH);
    WriteDetCsv(*sinks.Det, obsNumber, in);
}

// A failed write marks the sheet; the run's commit after the rows reports it.
void SheetRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteSimSheet(*sinks.SimSheet, obsNumber, in, modelpH);
    WriteDetSheet(*sinks.DetSheet, obsNumber, in);
}

// The cells go to the workbook at the run's commit after the rows.
void XlsxRows(const TableSinks& sinks, int32_t obsNumber, const ReportInput& in, float& modelpH) {
    WriteSimXlsx(*sinks.Sim, obsNumber, in, modelpH);
    WriteDetXlsx(*sinks.Det, obsNumber, in);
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

std::span<const OutputFormEntry> OutputForms() { return kForms; }

const OutputFormEntry& FormEntry(OutputForm form) {
    for (const OutputFormEntry& entry : kForms) {
        if (entry.Form == form) return entry;
    }
    return kForms[0];
}

}  // namespace tkx

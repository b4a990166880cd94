#include "driver/OutputForms.h"

#include <array>

#include "reports/CsvTables.h"
#include "reports/SheetTables.h"
#include "reports/TextTables.h"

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

constexpr std::array<OutputFormEntry, 4> kForms = {{
    {OutputForm::Text, "/O1", ".txt", TableFileKind::Text, HeaderKind::Lines, TextRows, true, 0, true, KeptForm::Text},
    {OutputForm::Csv, "/O2", ".csv", TableFileKind::Text, HeaderKind::None, CsvRows, true, 0, true, KeptForm::Csv},
    {OutputForm::Sheet, "/O3", ".xls", TableFileKind::Sheet, HeaderKind::SheetCells, SheetRows, true,
     kSheetMaxObservations, true, KeptForm::Sheet},
    {OutputForm::None, "/O4", "", TableFileKind::None, HeaderKind::None, nullptr, false, 0, false, KeptForm::Text},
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

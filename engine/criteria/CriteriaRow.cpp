/*
 * Fills the criteria sheet one observation per call and leaves the numbers behind for the
 * benchmarks. The first observation also brings the titles; a row turns the sample's LC50 and
 * metal into ug/L, divides them into criteria and toxic units, and stores these in the shared
 * tables. The call for the last observation then reads the tables as a whole, so observations must
 * be passed in order from 1 to obsCount. CheckDivisors belongs before the first row, because the
 * row code divides without testing its divisors.
 */
#include "criteria/CriteriaRow.h"

#include <optional>

#include "chemsys/Text.h"
#include "reports/NumberText.h"
#include "reports/TextFormat.h"

namespace tkx {

namespace {

constexpr int32_t kTitleRow = 10;
constexpr int32_t kSubtitleRow = 11;
constexpr int32_t kBenchmarkTitleRow = 5;
constexpr int32_t kBenchmarkUnitRow = 6;
constexpr int32_t kBenchmarkRow = 7;
constexpr int32_t kBenchmarkNoteRow = 8;
// The first benchmark of a mode goes here: the acute one in modes 1 and 2, the chronic one in mode
// 3.
constexpr int32_t kBenchmarkColumn = 4;

// Mode 0 fails both this test and the next, while mode 1 passes both and so gets two toxic unit
// columns.
bool HasAcute(int16_t mode) { return mode == 1 || mode == 2; }
bool HasChronic(int16_t mode) { return mode == 1 || mode == 3; }

// Column of the chronic benchmark: after the acute one in mode 1.
int32_t ChronicBenchmarkColumn(int16_t mode) { return mode == 1 ? kBenchmarkColumn + 1 : kBenchmarkColumn; }

// An empty subtitle leaves the cell in row 11 unwritten instead of storing an empty label.
void Title(SheetFile& sheet, int32_t col, const std::string& title, const std::string& subtitle) {
    SheetLabel(title, kTitleRow, col, kCriteriaTitleStyle, sheet);
    if (!subtitle.empty()) SheetLabel(subtitle, kSubtitleRow, col, kCriteriaTitleStyle, sheet);
}

// The column counter moves only for titles the mode has, so the conditions must stay in step with
// those in WriteCriteriaRow or values land under the wrong title. In mode 1 the metal is in column
// 6 and the flag in 9; in mode 2 they are in 5 and 7; in mode 3 in 4 and 6.
void WriteTitles(SheetFile& sheet, const CriteriaSettings& s, const CriteriaInputs& inputs) {
    const int16_t mode = s.CriteriaMode;
    const std::string& metal = inputs.MetalName;
    int32_t col = 1;
    Title(sheet, col++, "Site Label", "");
    Title(sheet, col++, "Sample Label", "");
    if (mode == 1) Title(sheet, col++, "Final Acute Value", "(FAV), ug/L");
    if (mode == 2) Title(sheet, col++, "Acute HC5", "(AHC5), ug/L");
    if (mode == 3) Title(sheet, col++, "Chronic HC5", "(CHC5), ug/L");
    if (mode == 1) Title(sheet, col++, "CMC", "(CMC=FAV/" + DivisorText(inputs.ACUTE_DIV) + "), ug/L");
    if (mode == 2) Title(sheet, col++, "Acute Safety Factor", "(ASF=AHC5/" + DivisorText(inputs.ACUTE_DIV) + "), ug/L");
    if (mode == 1) Title(sheet, col++, "CCC", "(CCC=FAV/ACR), ug/L");
    Title(sheet, col++, metal, "ug/L");
    if (HasAcute(mode)) {
        Title(sheet, col++, "Acute Toxic Units", "(Acute TU=" + metal + (mode == 1 ? "/CMC)" : "/ASF)"));
    }
    if (HasChronic(mode)) {
        Title(sheet, col++, "Chronic Toxic Units", "(Chronic TU=" + metal + (mode == 1 ? "/CCC)" : "/CHC5)"));
    }
    Title(sheet, col, "Censored Flag", "(0 = quantified, 1 = BDL)");

    // The headings are written with the first observation, but their values in row 7 follow only
    // after the last one.
    if (!s.FMBRequested) return;
    // A statistic other than 2 is titled as the geometric mean.
    const bool median = s.FMBStatistic == 2;
    if (HasAcute(mode)) {
        SheetLabel(median ? "Acute FMB (median)" : "Acute FMB (geo mean)", kBenchmarkTitleRow, kBenchmarkColumn,
                   kCriteriaTitleStyle, sheet);
        SheetLabel("ug/L", kBenchmarkUnitRow, kBenchmarkColumn, kCriteriaTitleStyle, sheet);
    }
    if (HasChronic(mode)) {
        const int32_t chronicCol = ChronicBenchmarkColumn(mode);
        SheetLabel(median ? "Chronic (median)" : "Chronic (geo mean)", kBenchmarkTitleRow, chronicCol,
                   kCriteriaTitleStyle, sheet);
        SheetLabel("ug/L", kBenchmarkUnitRow, chronicCol, kCriteriaTitleStyle, sheet);
    }
    // A year counts as 365 days here: D_EF 1095 gives "1/1095 days" and 1095 / 365 = 3.0 years.
    SheetLabel("Based on an exceedance frequency of 1/" + std::to_string(s.D_EF) + " days (once in " +
                   YearsMask(static_cast<double>(s.D_EF) / 365.0) + " years).",
               kBenchmarkNoteRow, kBenchmarkColumn, kCriteriaTitleStyle, sheet);
}

// A criteria value: the number, or "NA" when it does not exist.
void Cell(SheetFile& sheet, int32_t row, int32_t col, std::optional<long double> value) {
    if (value) {
        // Only the sheet gets the narrowed double; the tables keep the long double.
        SheetNumber(static_cast<double>(*value), row, col, kCriteriaCellStyle, sheet);
    } else {
        SheetLabel("NA", row, col, kCriteriaCellStyle, sheet);
    }
}

}  // namespace

// The match is exact, so "cu" is unknown. The 0 returned then is what WriteCriteriaRow tests to
// print its message.
float MetalWeight(const std::string& metalSpecies) {
    if (metalSpecies == "Cu") return 63.546f;
    if (metalSpecies == "Zn") return 65.38f;
    if (metalSpecies == "Pb") return 207.2f;
    return 0.0f;
}

std::string DivisorText(double divisor) { return NumberText(divisor); }

// Zero divisors are looked for before the range is tested, so a 0 is reported as missing and not
// as out of range.
Outcome CheckDivisors(int16_t criteriaMode, double acuteDiv, double chronicDiv) {
    // With both divisors 0 in mode 1, ACUTE_DIV is the one named. Mode 3 needs no divisor, since
    // its base value is itself the criterion.
    const char* missing = HasAcute(criteriaMode) && acuteDiv == 0.0 ? "ACUTE_DIV"
                          : criteriaMode == 1 && chronicDiv == 0.0  ? "CHRONIC_DIV"
                                                                    : nullptr;
    const std::string mode = "Criteria mode " + std::to_string(criteriaMode) + " divides by [";
    if (missing != nullptr) {
        return Failure(mode + missing + "], which the parameter file does not set (or sets to 0).",
                       CriteriaCode::MissingDivisor);
    }
    // Written as a negated range test so that NaN, which fails both comparisons, counts as
    // outside.
    auto outside = [](double divisor) { return !(divisor >= kLeastDivisor && divisor <= kMostDivisor); };
    const bool acute = HasAcute(criteriaMode) && outside(acuteDiv);
    if (!acute && !(criteriaMode == 1 && outside(chronicDiv))) return {};
    // If the acute divisor is not the one at fault here, the chronic one must be, given the return
    // above.
    return Failure(mode + (acute ? "ACUTE_DIV" : "CHRONIC_DIV") + "] " +
                       Trim(DivisorText(acute ? acuteDiv : chronicDiv)) +
                       ", which is out of range; it must be at least " + Trim(NumberText(kLeastDivisor)) +
                       " and at most " + Trim(NumberText(kMostDivisor)) + ".",
                   CriteriaCode::DivisorOutOfRange);
}

Outcome WriteCriteriaRow(SheetFile& sheet, int32_t obsNumber, int32_t obsCount, const CriteriaObservation& obs,
                         const CriteriaSettings& settings, const CriteriaInputs& inputs, CriteriaTables& tables,
                         Console& console) {
    // Checked before anything is written, so a refused observation leaves sheet and tables
    // untouched. The tables are indexed from 1.
    if (obsNumber < 1 || obsNumber > MaxCriteriaObs) {
        return Failure("A criteria run holds at most " + std::to_string(MaxCriteriaObs) + " observations.",
                       CriteriaCode::TooManyObservations);
    }
    const int16_t mode = settings.CriteriaMode;
    if (obsNumber == 1) WriteTitles(sheet, settings, inputs);

    const float factor = MetalWeight(inputs.MetalSpecies);
    // The row is still written, with zeros for the base value, criteria and metal.
    if (factor == 0.0f) console.PrintLine("Need to define another metal WQC");
    const bool available = obs.RunFlag && !obs.NotConverged;
    const std::size_t r = static_cast<std::size_t>(obsNumber);
    const int32_t row = CriteriaRowOf(obsNumber);
    // A toxic unit exists only for an available result with a criterion to divide by (an
    // unknown metal gives criteria of 0).
    auto units = [&](long double criterion) -> std::optional<long double> {
        if (!available || criterion == 0.0L) return std::nullopt;
        return tables.MetalUgL[r] / criterion;
    };

    int32_t col = 1;
    SheetLabel(PlainLabel(obs.SiteLabel), row, col++, kCriteriaCellStyle, sheet);
    SheetLabel(PlainLabel(obs.SampleLabel), row, col++, kCriteriaCellStyle, sheet);
    // mol/L times g/mol times 1e6 gives ug/L: for copper, 1e-7 * 63.546 * 1e6 = 6.3546. The cast
    // on the first factor keeps the whole product in long double.
    const long double base = static_cast<long double>(factor) * tables.SampleLC50[r] * 1000000.0L;
    Cell(sheet, row, col++, available ? std::optional(base) : std::nullopt);
    if (HasAcute(mode)) {
        // An unavailable result is "NA" in the sheet but 0 in the table. With a divisor of 2,
        // 6.3546 becomes 3.1773.
        tables.AcuteCriterion[r] = available ? base / inputs.ACUTE_DIV : 0.0L;
        Cell(sheet, row, col++, available ? std::optional(tables.AcuteCriterion[r]) : std::nullopt);
    }
    if (mode == 1) {
        tables.ChronicCriterion[r] = available ? base / inputs.CHRONIC_DIV : 0.0L;
        Cell(sheet, row, col++, available ? std::optional(tables.ChronicCriterion[r]) : std::nullopt);
    }
    // The chronic HC5 is its own chronic criterion.
    if (mode == 3) tables.ChronicCriterion[r] = base;
    // Must be set before units() is called, which reads it from the table. The metal is an
    // observed value, so it is shown even when the search gave no result.
    tables.MetalUgL[r] = static_cast<long double>(factor) * tables.SampleMetal[r] * 1000000.0L;
    Cell(sheet, row, col++, tables.MetalUgL[r]);
    if (HasAcute(mode)) {
        const std::optional<long double> tu = units(tables.AcuteCriterion[r]);
        tables.AcuteTU[r] = tu.value_or(0.0L);
        Cell(sheet, row, col++, tu);
    }
    if (HasChronic(mode)) {
        const std::optional<long double> tu = units(tables.ChronicCriterion[r]);
        tables.ChronicTU[r] = tu.value_or(0.0L);
        Cell(sheet, row, col++, tu);
    }
    SheetInteger(tables.SampleCensored[r], row, col, kCriteriaCellStyle, sheet);

    if (obsNumber != obsCount || !settings.FMBRequested) return {};

    // After the last observation: the benchmarks over the observations with toxic units.
    const int32_t n = SelectObservations(tables, obsCount, mode, console);
    BenchmarkSettings benchmarkSettings;
    benchmarkSettings.CriteriaMode = mode;
    benchmarkSettings.FMBStatistic = settings.FMBStatistic;
    benchmarkSettings.Z_EF = settings.Z_EF > 0 ? settings.Z_EF : inputs.DefaultZ_EF;
    // An empty Benchmarks function falls back to BenchmarkStats.
    const BenchmarkResult result = inputs.Benchmarks ? inputs.Benchmarks(tables, n, benchmarkSettings, console)
                                                     : BenchmarkStats(tables, n, benchmarkSettings, console);
    // On failure the observation's row is already in the sheet, but no benchmark cell is.
    if (!result.Status.Ok) return result.Status;
    if (HasAcute(mode)) Cell(sheet, kBenchmarkRow, kBenchmarkColumn, result.Acute);
    if (HasChronic(mode)) Cell(sheet, kBenchmarkRow, ChronicBenchmarkColumn(mode), result.Chronic);
    return {};
}

}  // namespace tkx

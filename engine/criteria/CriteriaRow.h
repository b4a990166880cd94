#pragma once
// The criteria table of a criteria run (".wqc.xls"): per observation the base value the
// toxicity search gave (FAV, acute HC5 or chronic HC5, ug/L), the acute and chronic criteria,
// the observed metal, the toxic units and the censored flag; after the last observation the
// two monitoring benchmarks. Rows 1 to 4 of column 1 hold the run's header texts, rows 5 to 8
// the benchmarks, rows 10 and 11 the titles, row observation + 11 the observation:
//   row 10: Site Label | Sample Label | Final Acute Value | CMC                 | CCC ...
//   row 11:            |              | (FAV), ug/L       | (CMC=FAV/ 2), ug/L  | ...
//   row 12: Bay 1      | S-001        | 8.512             | 4.256               | ...
// A value that is not available is the text "NA".

#include <cstdint>
#include <functional>
#include <string>

#include "base/Outcome.h"
#include "console/Console.h"
#include "criteria/Benchmarks.h"
#include "formats/Biff2Writer.h"

namespace tkx {

/// The criteria options of a run.
struct CriteriaSettings {
    /// 0 no criteria; 1 FAV, CMC and CCC; 2 acute HC5 and ASF; 3 chronic HC5.
    int16_t CriteriaMode = 0;
    /// 1 geometric mean, 2 median.
    int16_t FMBStatistic = 1;
    bool FMBRequested = false;
    /// Exceedance-frequency z value and interval (days) of the benchmarks; a z value not above 0
    /// gives way to the parameter file's (CriteriaInputs::DefaultZ_EF).
    double Z_EF = 0.0;
    int32_t D_EF = 0;
};

/// What the criteria table takes from the parameter file.
struct CriteriaInputs {
    double ACUTE_DIV = 0.0;
    double CHRONIC_DIV = 0.0;
    /// The [Metal] entry, as the titles name it.
    std::string MetalName;
    /// The metal component's species name, which chooses the molar mass.
    std::string MetalSpecies;
    /// The z value of the run's parameter file, used when no option gives one above 0.
    double DefaultZ_EF = 0.0;
    /// The benchmark statistics; tests put a failing one in their place.
    std::function<BenchmarkResult(const CriteriaTables&, int32_t, const BenchmarkSettings&, Console&)> Benchmarks =
        BenchmarkStats;
};

/// One observation as the criteria row needs it.
struct CriteriaObservation {
    std::string SiteLabel, SampleLabel;
    bool RunFlag = false, NotConverged = false;
};

/// Style of the criteria titles: bold font, general format.
inline constexpr CellStyle kCriteriaTitleStyle{64, 1, 0, 0};
/// Style of the criteria cells: plain font, format "0.000".
inline constexpr CellStyle kCriteriaCellStyle{0, 1, 0, 2};

/// Molar mass of the metal, g/mol: Cu 63.546, Zn 65.38, Pb 207.2; 0 for any other name.
float MetalWeight(const std::string& metalSpecies);

/// The division factor's text in the subtitles: the general number form, " 2" for 2.
std::string DivisorText(double divisor);

/// The divisors a criterion may have: at least kLeastDivisor and at most kMostDivisor, so that
/// every criterion and toxic unit of a search's result is a finite positive number.
inline constexpr double kLeastDivisor = 1e-6;
inline constexpr double kMostDivisor = 1e6;

/// Fails (CriteriaCode::MissingDivisor) naming the first divisor of the mode that is 0 (or missing
/// from the parameter file): ACUTE_DIV (modes 1, 2) or CHRONIC_DIV (mode 1); then
/// (CriteriaCode::DivisorOutOfRange) naming the first outside kLeastDivisor..kMostDivisor
/// (negative, not finite, or so small or large that a criterion would overflow); succeeds when
/// the mode has what it divides by (mode 0 divides by nothing).
Outcome CheckDivisors(int16_t criteriaMode, double acuteDiv, double chronicDiv);

/// Writes the title block (observation 1) and the observation's row, storing its criteria,
/// observed metal and toxic units in the tables; SampleMetal, SampleCensored and SampleLC50 of
/// the observation must be set. An unknown metal prints "Need to define another metal WQC".
/// When obsNumber is obsCount and the benchmarks are requested, the observations with toxic
/// units are selected (the tables are compacted), the benchmark statistics run and their
/// results (or "NA") are written in row 7; their failure is returned. Write failures show in
/// the sheet's failed flag.
Outcome WriteCriteriaRow(SheetFile& sheet, int32_t obsNumber, int32_t obsCount, const CriteriaObservation& obs,
                         const CriteriaSettings& settings, const CriteriaInputs& inputs, CriteriaTables& tables,
                         Console& console);

/// Sheet row of an observation's criteria row.
inline constexpr int32_t CriteriaRowOf(int32_t obsNumber) { return obsNumber + 11; }

}  // namespace tkx

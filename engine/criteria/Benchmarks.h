#pragma once
// Fixed monitoring benchmarks of a criteria run: the per-sample criteria tables, the choice of
// the samples that enter the statistics, and the acute and chronic benchmarks (the metal level
// exceeded once in the chosen number of days, given how toxic units and metal vary).

#include <cstdint>
#include <optional>
#include <string>

#include "base/OneBased.h"
#include "base/Outcome.h"
#include "console/Console.h"

namespace tkx {

/// Capacity of the criteria tables: the most observations a criteria run may have.
inline constexpr int32_t MaxCriteriaObs = 1000;
/// The benchmark value of one the criteria mode does not compute.
inline constexpr double kBenchmarkNotComputed = -999.0;
/// FMBStatistic values: geometric means or medians.
inline constexpr int16_t kFMBGeoMean = 1;
inline constexpr int16_t kFMBMedian = 2;

/// The per-observation criteria values, indexes 1..MaxCriteriaObs, all 0 at start.
struct CriteriaTables {
    /// Observed dissolved metal, mol/L.
    Table1<double> SampleMetal = Table1<double>(MaxCriteriaObs);
    /// 0 quantified, 1 below the detection limit.
    Table1<int32_t> SampleCensored = Table1<int32_t>(MaxCriteriaObs);
    /// Dissolved metal at the critical accumulation, mol/L.
    Table1<double> SampleLC50 = Table1<double>(MaxCriteriaObs);
    /// CMC or ASF, µg/L; 0 when not available.
    Table1<long double> AcuteCriterion = Table1<long double>(MaxCriteriaObs);
    /// CCC, or CHC5 in mode 3, µg/L; 0 when not available.
    Table1<long double> ChronicCriterion = Table1<long double>(MaxCriteriaObs);
    /// Observed metal, µg/L.
    Table1<long double> MetalUgL = Table1<long double>(MaxCriteriaObs);
    /// Acute toxic units; 0 when not available.
    Table1<long double> AcuteTU = Table1<long double>(MaxCriteriaObs);
    /// Chronic toxic units; 0 when not available.
    Table1<long double> ChronicTU = Table1<long double>(MaxCriteriaObs);
};

/// The run settings the benchmarks use.
struct BenchmarkSettings {
    /// 1 FAV, 2 acute HC5, 3 chronic HC5.
    int16_t CriteriaMode = 1;
    /// kFMBGeoMean or kFMBMedian.
    int16_t FMBStatistic = kFMBGeoMean;
    /// z value of the exceedance frequency.
    double Z_EF = 0.0;
};

/// Compacts observations 1..obsCount of the tables to those with toxic units (acute ones, the
/// chronic ones in mode 3), in their order, zeroing the rest; the console gets the number of
/// each observation left out. Returns how many are kept.
int32_t SelectObservations(CriteriaTables& tables, int32_t obsCount, int16_t criteriaMode, Console& console);

/// The benchmarks, µg/L: kBenchmarkNotComputed for one the mode has none of, empty when not
/// available (fewer than 2 observations, or a value that is not finite). A failed Status when a
/// minimisation of the censored fit failed or n exceeds the tables; the run then ends.
struct BenchmarkResult {
    Outcome Status;
    std::optional<double> Acute;
    std::optional<double> Chronic;
};

/// The acute (modes 1, 2) and chronic (modes 1, 3) benchmarks of entries 1..n of the compacted
/// tables, values below the detection limit replaced by log-normal estimates; writes the fit's
/// lines, the estimates and the statistics to the console.
BenchmarkResult BenchmarkStats(const CriteriaTables& tables, int32_t n, const BenchmarkSettings& settings,
                               Console& console);

}  // namespace tkx

#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "frontend/Grid.h"

namespace tkx {

/// What the chart tab draws after a criteria run, one entry per observation; a value the run
/// did not give (NA, empty) is NaN.
struct CriteriaChartData {
    std::vector<std::string> Labels;  ///< sample label, else site label, else the number
    std::vector<double> FAV;  ///< µg/L
    std::vector<double> CMC;  ///< µg/L
    std::vector<double> CCC;  ///< µg/L
    std::vector<double> AcuteTU;  ///< copper / CMC
    std::vector<double> ChronicTU;  ///< copper / CCC
    /// The monitoring benchmarks of the run, µg/L; NaN when the run has none.
    double AcuteBenchmark = std::nan("");
    double ChronicBenchmark = std::nan("");
    std::string BenchmarkText;  ///< what the chart says about them; empty without them
};

/// The chart's values from the output grid (FAV, CMC, CCC in columns 10 to 12, observation k in
/// row k + 2) and the criteria sheet in the scratch grid (toxic units in columns 6 and 7 of row
/// k + 10).
CriteriaChartData ChartDataFor(const Grid& output, const Grid& work, int obsRowCount);

}  // namespace tkx

#include "frontend/ChartData.h"

#include <cmath>

#include "frontend/NumberCell.h"

namespace tkx {

namespace {
double ValueOf(const std::string& text) {
    const std::optional<double> number = ParseNumber(text);
    return number ? *number : std::nan("");
}
}  // namespace

CriteriaChartData ChartDataFor(const Grid& output, const Grid& work, int obsRowCount) {
    CriteriaChartData data;
    for (int k = 1; k <= obsRowCount; ++k) {
        const int row = k + 2;
        std::string label = Trimmed(output.At(row, kColSample));
        if (label.empty()) label = Trimmed(output.At(row, kColSite));
        if (label.empty()) label = std::to_string(k);
        data.Labels.push_back(label);
        data.FAV.push_back(ValueOf(output.At(row, 10)));
        data.CMC.push_back(ValueOf(output.At(row, 11)));
        data.CCC.push_back(ValueOf(output.At(row, 12)));
        data.AcuteTU.push_back(ValueOf(work.At(k + 10, 6)));
        data.ChronicTU.push_back(ValueOf(work.At(k + 10, 7)));
    }
    return data;
}

}  // namespace tkx

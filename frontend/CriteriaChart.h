#pragma once

#include <QWidget>

#include "frontend/ChartData.h"

class QChartView;

namespace tkx {

/// The chart tab of a criteria run: FAV, CMC and CCC per sample on a logarithmic µg/L axis, and
/// the acute and chronic toxic units as bars with the line TU = 1.
class CriteriaChart : public QWidget {
    Q_OBJECT
public:
    explicit CriteriaChart(QWidget* parent = nullptr);
    /// Draws the run's values; samples without a value leave a gap.
    void SetData(const CriteriaChartData& data);

private:
    QChartView* criteriaView_ = nullptr;
    QChartView* unitsView_ = nullptr;
};

}  // namespace tkx

#pragma once

#include <QWidget>

#include "frontend/ChartData.h"

class QChartView;
class QLabel;

namespace tkx {

/// The chart tab of a criteria run: FAV, CMC and CCC per sample on a logarithmic µg/L axis, and
/// the acute and chronic toxic units as bars with the line TU = 1.
/// The note shown on the Output and Chart tabs once the inputs changed after a run.
QString StaleText();

class CriteriaChart : public QWidget {
    Q_OBJECT
public:
    explicit CriteriaChart(QWidget* parent = nullptr);
    /// Draws the run's values; samples without a value leave a gap.
    void SetData(const CriteriaChartData& data);
    /// Says that the chart belongs to the inputs as they were at the last run (or not).
    void SetStale(bool stale);
    /// The benchmark line above the charts; empty without benchmarks.
    QString BenchmarkText() const;

private:
    QLabel* benchmarks_ = nullptr;
    QLabel* stale_ = nullptr;
    QChartView* criteriaView_ = nullptr;
    QChartView* unitsView_ = nullptr;
};

}  // namespace tkx

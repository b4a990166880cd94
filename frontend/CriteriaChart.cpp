#include "frontend/CriteriaChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace tkx {

namespace {

QStringList Categories(const CriteriaChartData& data) {
    QStringList labels;
    for (const std::string& label : data.Labels) labels << QString::fromStdString(label);
    return labels;
}

// One criterion per sample as a line with markers; a sample without a positive value is a gap.
void AddCriterion(QChart* chart, const QString& name, const std::vector<double>& values, QAbstractAxis* x,
                  QAbstractAxis* y) {
    QLineSeries* line = new QLineSeries(chart);
    line->setName(name);
    line->setPointsVisible(true);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i]) && values[i] > 0) line->append(static_cast<double>(i), values[i]);
    }
    chart->addSeries(line);
    line->attachAxis(x);
    line->attachAxis(y);
}

}  // namespace

QString StaleText() {
    return QStringLiteral(
        "These results belong to the inputs as they were at the last run; the inputs have "
        "changed since. Run again for results of the current inputs.");
}

CriteriaChart::CriteriaChart(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* layout = new QVBoxLayout(this);
    stale_ = new QLabel(StaleText(), this);
    stale_->setStyleSheet(QStringLiteral("QLabel { color: #9a3412; font-weight: bold; }"));
    stale_->setWordWrap(true);
    stale_->hide();
    benchmarks_ = new QLabel(this);
    benchmarks_->hide();
    layout->addWidget(stale_);
    layout->addWidget(benchmarks_);
    criteriaView_ = new QChartView(this);
    unitsView_ = new QChartView(this);
    criteriaView_->setRenderHint(QPainter::Antialiasing);
    unitsView_->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(criteriaView_, 1);
    layout->addWidget(unitsView_, 1);
}

void CriteriaChart::SetData(const CriteriaChartData& data) {
    const QStringList categories = Categories(data);

    QChart* criteria = new QChart();
    criteria->setTitle(QStringLiteral("Criteria per sample"));
    QBarCategoryAxis* x = new QBarCategoryAxis(criteria);
    x->append(categories);
    QLogValueAxis* y = new QLogValueAxis(criteria);
    y->setTitleText(QStringLiteral("\u00B5g/L"));
    y->setLabelFormat(QStringLiteral("%g"));
    y->setBase(10);
    double low = INFINITY, high = 0;
    const std::vector<double> benchmarkValues = {data.AcuteBenchmark, data.ChronicBenchmark};
    for (const std::vector<double>* values : {&data.FAV, &data.CMC, &data.CCC, &benchmarkValues}) {
        for (const double value : *values) {
            if (std::isfinite(value) && value > 0) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
    if (high > 0) y->setRange(std::pow(10.0, std::floor(std::log10(low))), std::pow(10.0, std::ceil(std::log10(high))));
    criteria->addAxis(x, Qt::AlignBottom);
    criteria->addAxis(y, Qt::AlignLeft);
    AddCriterion(criteria, QStringLiteral("FAV"), data.FAV, x, y);
    AddCriterion(criteria, QStringLiteral("CMC"), data.CMC, x, y);
    AddCriterion(criteria, QStringLiteral("CCC"), data.CCC, x, y);
    // The monitoring benchmarks as dashed lines across every sample.
    for (const auto& [name, value, colour] :
         {std::tuple{QStringLiteral("Acute benchmark"), data.AcuteBenchmark, QColor(Qt::darkRed)},
          std::tuple{QStringLiteral("Chronic benchmark"), data.ChronicBenchmark, QColor(Qt::darkGreen)}}) {
        if (!(std::isfinite(value) && value > 0)) continue;
        QLineSeries* line = new QLineSeries(criteria);
        line->setName(name);
        line->append(-0.5, value);
        line->append(static_cast<double>(categories.size()) - 0.5, value);
        QPen dashed(colour);
        dashed.setWidth(2);
        dashed.setStyle(Qt::DashLine);
        line->setPen(dashed);
        criteria->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    benchmarks_->setText(QString::fromStdString(data.BenchmarkText));
    benchmarks_->setVisible(!data.BenchmarkText.empty());
    criteria->legend()->setAlignment(Qt::AlignRight);

    QChart* units = new QChart();
    units->setTitle(QStringLiteral("Toxic units (Cu / criterion)"));
    QBarSeries* bars = new QBarSeries(units);
    QBarSet* acute = new QBarSet(QStringLiteral("Acute TU"), bars);
    QBarSet* chronic = new QBarSet(QStringLiteral("Chronic TU"), bars);
    double top = 1;
    for (std::size_t i = 0; i < data.AcuteTU.size(); ++i) {
        const double a = std::isfinite(data.AcuteTU[i]) ? data.AcuteTU[i] : 0;
        const double c = std::isfinite(data.ChronicTU[i]) ? data.ChronicTU[i] : 0;
        *acute << a;
        *chronic << c;
        top = std::max({top, a, c});
    }
    bars->append(acute);
    bars->append(chronic);
    units->addSeries(bars);
    QBarCategoryAxis* ux = new QBarCategoryAxis(units);
    ux->append(categories);
    QValueAxis* uy = new QValueAxis(units);
    uy->setRange(0, top * 1.1);
    uy->setTitleText(QStringLiteral("TU"));
    uy->applyNiceNumbers();
    units->addAxis(ux, Qt::AlignBottom);
    units->addAxis(uy, Qt::AlignLeft);
    bars->attachAxis(ux);
    bars->attachAxis(uy);
    QLineSeries* one = new QLineSeries(units);
    one->setName(QStringLiteral("TU = 1"));
    one->append(-0.5, 1);
    one->append(static_cast<double>(categories.size()) - 0.5, 1);
    QPen pen(Qt::red);
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    one->setPen(pen);
    units->addSeries(one);
    one->attachAxis(ux);
    one->attachAxis(uy);
    units->legend()->setAlignment(Qt::AlignRight);

    QChart* oldCriteria = criteriaView_->chart();
    QChart* oldUnits = unitsView_->chart();
    criteriaView_->setChart(criteria);
    unitsView_->setChart(units);
    delete oldCriteria;
    delete oldUnits;
}

void CriteriaChart::SetStale(bool stale) { stale_->setVisible(stale); }

QString CriteriaChart::BenchmarkText() const { return benchmarks_->isHidden() ? QString() : benchmarks_->text(); }

}  // namespace tkx

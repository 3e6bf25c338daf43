#pragma once
// The bar chart of the history window: one bar set per chosen column, one bar per period, or per group of
// periods when the range holds more than the chart's width can show.

#include "HistoryData.h"

#include <QtCharts/QChartView>
#include <array>

class HistoryChart : public QChartView {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    /// Draws the records of series with keys from..to for the chosen columns.
    void draw(const HistorySeries& series, qint64 from, qint64 to,
              const std::array<bool, HistoryValueColumns>& columns);
    /// The most bars the plot's width holds for that many bar sets (two pixels a bar at least).
    int maxBuckets(int sets) const;
    /// What the chart shows now.
    const HistoryBuckets& buckets() const { return buckets_; }

private:
    HistoryBuckets buckets_;
};

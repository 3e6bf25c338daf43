#include "HistoryChart.h"

#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>

namespace {

const QColor kColours[HistoryValueColumns] = {
    QColor(0xF2, 0xA9, 0x00), QColor(0x3A, 0x7B, 0xD5), QColor(0x4C, 0xAF, 0x50), QColor(0xD3, 0x2F, 0x2F),
    QColor(0x8E, 0x5C, 0xC4), QColor(0x8D, 0x6E, 0x63), QColor(0x26, 0xA6, 0x9A)};

// Heat columns are in MJ, the others in kWh.
bool isHeat(int column) {
    return column >= 5;
}

QString periodText(HistoryKind kind, qint64 width) {
    switch (kind) {
    case HistoryHourly:
        if (width % 168 == 0) return QStringLiteral("%1週間").arg(width / 168);
        if (width % 24 == 0) return QStringLiteral("%1日").arg(width / 24);
        return QStringLiteral("%1時間").arg(width);
    case HistoryDaily:
        if (width % 7 == 0) return QStringLiteral("%1週間").arg(width / 7);
        return QStringLiteral("%1日").arg(width);
    case HistoryMonthly:
        if (width % 12 == 0) return QStringLiteral("%1年").arg(width / 12);
        return QStringLiteral("%1か月").arg(width);
    }
    return {};
}

QString labelText(HistoryKind kind, qint64 key, qint64 width) {
    const QDateTime t = historyKeyTime(kind, key);
    if (kind == HistoryMonthly) return t.toString(QStringLiteral("yyyy/M"));
    if (kind == HistoryHourly && width < 24) return t.toString(QStringLiteral("M/d H時"));
    return t.toString(QStringLiteral("yyyy/M/d"));
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setMinimumSize(480, 280);
}

int HistoryChart::maxBuckets(int sets) const {
    const qreal plot = chart()->plotArea().width() > 50 ? chart()->plotArea().width() : width() - 100;
    return std::max(1, int(plot / (2 * std::max(1, sets) + 2)));
}

void HistoryChart::draw(const HistorySeries& series, qint64 from, qint64 to,
                        const std::array<bool, HistoryValueColumns>& columns) {
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    const int sets = int(std::count(columns.begin(), columns.end(), true));
    buckets_ = aggregateHistory(series, from, to, maxBuckets(sets));
    const qsizetype n = buckets_.starts.size();

    auto* bars = new QBarSeries;
    const QStringList names = series.columnNames();
    double low = 0, high = 0;
    bool kwh = false, mj = false;
    for (int col = 0; col < HistoryValueColumns; ++col) {
        if (!columns[size_t(col)]) continue;
        auto* set = new QBarSet(names.value(col));
        set->setColor(kColours[col]);
        set->setBorderColor(kColours[col]);
        set->append(buckets_.sums[size_t(col)]);
        for (double v : buckets_.sums[size_t(col)])
            low = std::min(low, v), high = std::max(high, v);
        bars->append(set);
        (isHeat(col) ? mj : kwh) = true;
    }
    bars->setBarWidth(0.9);
    c->addSeries(bars);

    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setStartValue(-0.5);
    const qsizetype every = std::max<qsizetype>(1, n / 8);
    for (qsizetype i = 0; i < n; i += every)
        x->append(labelText(series.kind(), buckets_.starts[i], buckets_.width), qreal(i));
    x->setRange(-0.5, std::max<qreal>(0.5, qreal(n) - 0.5));
    auto* y = new QValueAxis;
    y->setRange(low, high > low ? high * 1.05 : low + 1);
    y->applyNiceNumbers();
    y->setTitleText(kwh && mj ? QStringLiteral("kWh / MJ")
                    : mj      ? QStringLiteral("MJ")
                              : QStringLiteral("kWh"));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);

    if (n == 0) {
        c->setTitle(QString());
        return;
    }
    const HistoryKind kind = series.kind();
    const QString format = kind == HistoryMonthly ? QStringLiteral("yyyy/MM") : QStringLiteral("yyyy/MM/dd");
    const QString first = historyKeyTime(kind, from).toString(format);
    const QString last = historyKeyTime(kind, to).toString(format);
    c->setTitle(QStringLiteral("%1 ～ %2（棒1本 = %3）").arg(first, last, periodText(kind, buckets_.width)));
}

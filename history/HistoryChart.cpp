#include "HistoryChart.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBarWidth = 0.9;  // of a period's slot; the rest parts the periods
constexpr int kLabelSpacing = 90; // pixels between two labels of the time axis

QString unitOf(ChartAxis axis) {
    switch (axis) {
    case ChartAxis::Kwh:
        return QStringLiteral("kWh");
    case ChartAxis::Mj:
        return QStringLiteral("MJ");
    case ChartAxis::Yen:
        return QStringLiteral("円");
    }
    return {};
}

QString displayName(const ChartSeries& s) {
    return s.lastYear ? QStringLiteral("前年同期 ") + s.name : s.name;
}

QString legendName(const ChartSeries& s) {
    return QStringLiteral("%1（%2・%3）")
        .arg(displayName(s), unitOf(s.axis),
             s.axis == ChartAxis::Kwh ? QStringLiteral("左軸") : QStringLiteral("右軸"));
}

} // namespace

HistoryChart::HistoryChart(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->setAnimationOptions(QChart::NoAnimation);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setMinimumSize(360, 220);
    setFocusPolicy(Qt::StrongFocus); // Home resets the view
    setMouseTracking(true);
}

int HistoryChart::maxVisible() const {
    const qreal plot = chart()->plotArea().width() > 50 ? chart()->plotArea().width() : width() - 150;
    const int sets = std::max<int>(1, int(data_.series.size()));
    return std::max(1, int(plot / (2 * sets + 2)));
}

void HistoryChart::setData(const ChartData& data) {
    data_ = data;
    count_ = -1; // whatever the window was, draw anew
    resetView();
}

void HistoryChart::resetView() {
    const int n = int(data_.periods.size());
    const int count = std::min(n, maxVisible());
    setWindow(n - count, count);
}

void HistoryChart::zoomAt(double factor, qreal x) {
    const qreal width = std::max<qreal>(1, chart()->plotArea().width());
    const double at = std::clamp(x / width, 0.0, 1.0);
    const double anchor = first_ + at * count_;
    int count = int(std::lround(count_ * factor));
    if (count == count_) count += factor < 1 ? -1 : 1;
    count = std::clamp(count, 1, maxVisible());
    setWindow(int(std::lround(anchor - at * count)), count);
}

void HistoryChart::panBy(int bars) {
    setWindow(first_ + bars, count_);
}

void HistoryChart::setWindow(int first, int count) {
    const int n = int(data_.periods.size());
    count = std::clamp(count, std::min(1, n), std::min(n, maxVisible()));
    first = std::clamp(first, 0, n - count);
    if (first == first_ && count == count_) return;
    first_ = first;
    count_ = count;
    rebuild();
    Q_EMIT viewChanged();
}

void HistoryChart::rebuild() {
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    QToolTip::hideText();
    const int n = count_;
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setStartValue(-0.5);
    const int every = std::max(1, n / std::max(1, int(width() / kLabelSpacing)));
    for (int i = 0; i < n; i += every)
        x->append(data_.labels.value(first_ + i), qreal(i));
    x->setRange(-0.5, std::max<qreal>(0.5, qreal(n) - 0.5));
    c->addAxis(x, Qt::AlignBottom);

    // One bar series per axis. Each holds a set for every series, so that all bars of a period stand side
    // by side; the sets of other axes stay empty and out of the legend.
    for (ChartAxis axis : {ChartAxis::Kwh, ChartAxis::Mj, ChartAxis::Yen}) {
        if (std::none_of(data_.series.begin(), data_.series.end(),
                         [axis](const ChartSeries& s) { return s.axis == axis; }))
            continue;
        auto* bars = new QBarSeries;
        bars->setBarWidth(kBarWidth);
        double low = 0, high = 0;
        QList<bool> own;
        for (int i = 0; i < data_.series.size(); ++i) {
            const ChartSeries& s = data_.series[i];
            auto* set = new QBarSet(legendName(s));
            own.append(s.axis == axis);
            for (int p = first_; p < first_ + n; ++p) {
                const double v = own.last() && s.present.value(p) ? s.values.value(p) : 0.0;
                set->append(v);
                low = std::min(low, v), high = std::max(high, v);
            }
            const QColor colour = !own.last()  ? QColor(Qt::transparent)
                                  : s.lastYear ? s.colour.lighter(165)
                                               : s.colour;
            set->setColor(colour);
            set->setBorderColor(colour);
            if (own.last())
                connect(set, &QBarSet::hovered, this,
                        [this, i](bool on, int index) { barHovered(i, on, index); });
            bars->append(set);
        }
        c->addSeries(bars);
        const QList<QLegendMarker*> markers = c->legend()->markers(bars);
        for (int i = 0; i < markers.size() && i < own.size(); ++i)
            markers[i]->setVisible(own[i]);
        auto* y = new QValueAxis;
        y->setRange(low, high > low ? high * 1.05 : low + 1);
        y->applyNiceNumbers();
        y->setTitleText(unitOf(axis));
        c->addAxis(y, axis == ChartAxis::Kwh ? Qt::AlignLeft : Qt::AlignRight);
        bars->attachAxis(x);
        bars->attachAxis(y);
    }
}

QString HistoryChart::toolTipText(int series, int period) const {
    if (series < 0 || series >= data_.series.size()) return {};
    const ChartSeries& s = data_.series[series];
    const QString value = s.present.value(period)
                              ? QStringLiteral("%1 %2").arg(
                                    QString::number(s.values.value(period), 'f', s.decimals), unitOf(s.axis))
                              : QStringLiteral("記録なし");
    QStringList lines{(s.lastYear ? data_.lastYearPeriods : data_.periods).value(period),
                      QStringLiteral("%1: %2").arg(displayName(s), value),
                      (s.lastYear ? data_.lastYearCompleteness : data_.completeness).value(period)};
    if (!data_.note.isEmpty()) lines.append(data_.note);
    return lines.join(QLatin1Char('\n'));
}

QPoint HistoryChart::barCentre(int series, int period) const {
    if (series < 0 || series >= data_.series.size()) return {};
    const ChartSeries& s = data_.series[series];
    for (QAbstractSeries* candidate : chart()->series()) {
        auto* bars = qobject_cast<QBarSeries*>(candidate);
        const auto axes = bars ? bars->attachedAxes() : QList<QAbstractAxis*>();
        const bool mine = std::any_of(axes.begin(), axes.end(), [&](QAbstractAxis* a) {
            return a->orientation() == Qt::Vertical && a->titleText() == unitOf(s.axis);
        });
        if (!mine) continue;
        const qreal slot = kBarWidth / qreal(data_.series.size());
        const qreal at = qreal(period - first_) - kBarWidth / 2 + (series + 0.5) * slot;
        const QPointF scene =
            chart()->mapToScene(chart()->mapToPosition(QPointF(at, s.values.value(period) / 2), bars));
        return mapFromScene(scene);
    }
    return {};
}

void HistoryChart::barHovered(int series, bool on, int index) {
    if (on)
        QToolTip::showText(QCursor::pos(), toolTipText(series, first_ + index), this);
    else
        QToolTip::hideText();
}

void HistoryChart::renderAt(QPainter* painter, QSize size) {
    // A copy laid out at that size, off screen, showing the same periods.
    HistoryChart copy;
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    copy.setFrameShape(QFrame::NoFrame);
    copy.setRenderHint(QPainter::Antialiasing);
    copy.resize(size);
    copy.show();
    copy.data_ = data_;
    copy.first_ = first_;
    copy.count_ = count_;
    copy.rebuild();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    copy.scene()->render(painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    if (count_ >= 0) setWindow(first_, count_); // a narrower plot holds fewer bars
}

void HistoryChart::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y();
    if (steps == 0) return QChartView::wheelEvent(event);
    zoomAt(steps > 0 ? 0.8 : 1.25, event->position().x() - chart()->plotArea().left());
    event->accept();
}

void HistoryChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragX_ = event->position().x();
        dragFirst_ = first_;
        setCursor(Qt::ClosedHandCursor);
    }
    QChartView::mousePressEvent(event);
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        const qreal width = std::max<qreal>(1, chart()->plotArea().width());
        const int bars = int(std::lround((dragX_ - event->position().x()) / width * count_));
        setWindow(dragFirst_ + bars, count_);
    }
    QChartView::mouseMoveEvent(event);
}

void HistoryChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        unsetCursor();
    }
    QChartView::mouseReleaseEvent(event);
}

void HistoryChart::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Home) {
        resetView();
        event->accept();
        return;
    }
    QChartView::keyPressEvent(event);
}

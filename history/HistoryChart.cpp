#include "HistoryChart.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBarWidth = 0.9; // of a period's slot; the rest parts the periods
constexpr int kLabelGap = 16;    // pixels at least between two labels of the time axis
constexpr int kTicksWanted = 5;  // intervals an axis is divided into, about
constexpr int kLegendSide = 10;  // pixels left and right of the legend
constexpr int kLegendRowGap = 6; // pixels between the legend's rows

QString textOf(const PeriodText& f, int period) {
    return f ? f(period) : QString();
}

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

double roundStep(double rough) {
    if (!(rough > 0) || !std::isfinite(rough)) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough * (1 - 1e-9)) return m * power;
    return 10 * power;
}

ChartTicks chartTicks(const std::array<double, 3>& low, const std::array<double, 3>& high,
                      const std::array<bool, 3>& used) {
    ChartTicks t;
    int below = 0, above = 0;
    for (size_t a = 0; a < 3; ++a) {
        if (!used[a]) continue;
        const double lo = std::min(0.0, low[a]), hi = std::max(0.0, high[a]);
        t.step[a] = hi - lo > 0 ? roundStep((hi - lo) / kTicksWanted) : 1;
        // A value on a tick stays on it: no empty interval above the highest bar.
        below = std::max(below, int(std::ceil(-lo / t.step[a] - 1e-9)));
        above = std::max(above, int(std::ceil(hi / t.step[a] - 1e-9)));
    }
    t.below = below;
    t.above = std::max(1, above);
    return t;
}

QString tickText(double value, double step) {
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    const double rounded = std::round(value / step) * step;
    if (std::abs(rounded) < step / 2) return QStringLiteral("0");
    return QString::number(rounded, 'f', decimals);
}

HistoryChart::HistoryChart(QWidget* parent) : QChartView(new QChart, parent) {
    chart()->setAnimationOptions(QChart::NoAnimation);
    // The legend wraps into as many rows as its names need (placeLegend): in one row, as the chart lays it
    // out itself, names are cut short.
    chart()->legend()->detachFromChart();
    chart()->legend()->setAlignment(Qt::AlignTop); // detached: rows from the top, in the series' order
    setMinimumSize(360, 220);
    // The chart's own minimum grows with the legend's rows and the view takes it over: a window would be
    // pushed past the screen.
    chart()->setMinimumSize(QSizeF(360, 220));
    setFocusPolicy(Qt::StrongFocus);    // Home resets the view
    viewport()->setMouseTracking(true); // hover over a bar without a button held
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
    const int n = data_.count;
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
    const int n = data_.count;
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
    // As many labels as fit side by side at their own width, never cut.
    const QFontMetrics metrics(x->labelsFont());
    int widest = 1;
    for (int i = 0; i < n; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(textOf(data_.label, first_ + i)));
    const qreal plot = c->plotArea().width() > 50 ? c->plotArea().width() : width() - 150;
    const qreal slot = plot / std::max(1, n);
    const int every = std::max(1, int(std::ceil((widest + kLabelGap) / std::max<qreal>(1, slot))));
    for (int i = 0; i < n; i += every)
        x->append(textOf(data_.label, first_ + i), qreal(i));
    x->setRange(-0.5, std::max<qreal>(0.5, qreal(n) - 0.5));
    c->addAxis(x, Qt::AlignBottom);

    // One bar series holds every set, so that the bars of a period stand side by side in one slot. Each
    // unit has its own axis: the values of MJ and 円 are drawn scaled onto the first axis, and their axes
    // show the scale; every axis has its ticks at the same heights, zero among them.
    std::array<double, 3> low{}, high{};
    std::array<bool, 3> used{};
    for (const ChartSeries& s : data_.series)
        for (int p = first_; p < first_ + n; ++p) {
            const size_t a = size_t(s.axis);
            used[a] = true;
            const std::optional<double> v = s.value(p);
            if (!v) continue;
            low[a] = std::min(low[a], *v);
            high[a] = std::max(high[a], *v);
        }
    const ChartTicks ticks = chartTicks(low, high, used);
    const size_t base = used[0] ? 0 : used[1] ? 1 : 2;
    for (size_t a = 0; a < 3; ++a)
        scale_[a] = ticks.step[base] / ticks.step[a];

    auto* bars = new QBarSeries;
    bars->setBarWidth(kBarWidth);
    for (const ChartSeries& s : data_.series) {
        auto* set = new QBarSet(legendName(s));
        QList<qreal> values; // at once: each append alone is a signal and a redraw of the series
        values.reserve(n);
        for (int p = first_; p < first_ + n; ++p)
            values.append(s.value(p).value_or(0) * scale_[size_t(s.axis)]);
        set->append(values);
        const QColor colour = s.lastYear ? s.colour.lighter(165) : s.colour;
        set->setColor(colour);
        set->setBorderColor(colour);
        bars->append(set);
    }
    c->addSeries(bars);
    bars->attachAxis(x);
    for (size_t a = 0; a < 3; ++a) {
        if (!used[a]) continue;
        // Labels of our own at each tick: a value axis would print the lowest tick's rounding error
        // ("-0.0").
        auto* y = new QCategoryAxis;
        y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        const double step = ticks.step[a];
        y->setRange(-ticks.below * step, ticks.above * step);
        y->setStartValue(-ticks.below * step - step / 1000);
        for (int k = -ticks.below; k <= ticks.above; ++k)
            y->append(tickText(k * step, step), k * step);
        y->setTitleText(unitOf(ChartAxis(a)));
        c->addAxis(y, a == 0 ? Qt::AlignLeft : Qt::AlignRight);
        if (a == base) bars->attachAxis(y);
    }
    placeLegend();
}

QString HistoryChart::toolTipText(int series, int period) const {
    if (series < 0 || series >= data_.series.size()) return {};
    const ChartSeries& s = data_.series[series];
    const std::optional<double> v = s.value(period);
    const QString value =
        v ? QStringLiteral("%1 %2").arg(QString::number(*v, 'f', s.decimals), unitOf(s.axis))
          : QStringLiteral("記録なし");
    QStringList lines{textOf(s.lastYear ? data_.lastYearPeriod : data_.period, period),
                      QStringLiteral("%1: %2").arg(displayName(s), value),
                      textOf(s.lastYear ? data_.lastYearCompleteness : data_.completeness, period)};
    if (data_.comparison)
        if (const QString more = data_.comparison(series, period); !more.isEmpty()) lines.append(more);
    if (!data_.note.isEmpty()) lines.append(data_.note);
    return lines.join(QLatin1Char('\n'));
}

QBarSeries* HistoryChart::barsOf() const {
    const auto series = chart()->series();
    return series.isEmpty() ? nullptr : qobject_cast<QBarSeries*>(series.first());
}

QPoint HistoryChart::barCentre(int series, int period) const {
    if (series < 0 || series >= data_.series.size()) return {};
    const ChartSeries& s = data_.series[series];
    QBarSeries* bars = barsOf();
    if (!bars) return {};
    const qreal slot = kBarWidth / qreal(data_.series.size());
    const qreal at = qreal(period - first_) - kBarWidth / 2 + (series + 0.5) * slot;
    const double v = s.value(period).value_or(0) * scale_[size_t(s.axis)];
    const QPointF scene = chart()->mapToScene(chart()->mapToPosition(QPointF(at, v / 2), bars));
    return mapFromScene(scene);
}

std::pair<int, int> HistoryChart::barAt(QPoint pos) const {
    const int sets = int(data_.series.size());
    const QPointF inChart = chart()->mapFromScene(mapToScene(pos));
    if (sets == 0 || !chart()->plotArea().contains(inChart)) return {-1, -1};
    // The period's slot and the bar in it, from the time axis alone (the same for every series).
    QBarSeries* bars = barsOf();
    if (!bars) return {-1, -1};
    const QPointF value = chart()->mapToValue(inChart, bars);
    const qreal x = value.x();
    const int index = int(std::floor(x + 0.5));
    const qreal within = x - (index - kBarWidth / 2);
    if (index < 0 || index >= count_ || within < 0 || within >= kBarWidth) return {-1, -1};
    const int series = std::clamp(int(within / (kBarWidth / sets)), 0, sets - 1);
    const ChartSeries& s = data_.series[series];
    const int period = first_ + index;
    const std::optional<double> held = s.value(period);
    if (!held) return {-1, -1};
    // Inside the bar: between the zero line and its top.
    const qreal y = value.y();
    const double v = *held * scale_[size_t(s.axis)];
    if (y < std::min(0.0, v) || y > std::max(0.0, v)) return {-1, -1};
    return {series, period};
}

bool HistoryChart::viewportEvent(QEvent* event) {
    // The tooltip when the pointer rests on a bar, as for any widget.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto [series, period] = barAt(help->pos());
        if (series >= 0)
            QToolTip::showText(help->globalPos(), toolTipText(series, period), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QChartView::viewportEvent(event);
}

void HistoryChart::renderAt(QPainter* painter, QSize size, const QString& title) {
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
    copy.chart()->setTitle(title);
    copy.rebuild();
    // Laid out once at that size, the time axis' labels are spaced for the plot it leaves.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    copy.rebuild();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    copy.scene()->render(painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
}

void HistoryChart::placeLegend() {
    QChart* c = chart();
    QLegend* legend = c->legend();
    const QFontMetricsF metrics(legend->font());
    const qreal marker = metrics.height(), gap = metrics.height() * 1.2;
    const QRectF area = c->rect();
    const qreal width = area.width() - 2 * kLegendSide;
    QList<qreal> items;
    for (const QBarSet* set : barsOf() ? barsOf()->barSets() : QList<QBarSet*>())
        items.append(marker + metrics.horizontalAdvance(set->label()) + gap);
    // A detached legend starts a new row when the item just placed would not fit once more: a longer one
    // after a shorter would run past the edge. Given less room by the difference of the longest and the
    // shortest, its rows stay within the whole width. The rows counted here follow the same rule.
    const auto [shortest, longest] = std::minmax_element(items.begin(), items.end());
    const qreal room = items.isEmpty() ? width : std::max(*longest, width - (*longest - *shortest));
    int rows = items.isEmpty() ? 0 : 1;
    qreal x = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        x += items[i];
        if (x + items[i] > room && i + 1 < items.size()) {
            ++rows;
            x = 0;
        }
    }
    const qreal height = rows * (metrics.height() + kLegendRowGap) + kLegendRowGap * 3;
    QMargins margins = c->margins();
    margins.setBottom(int(std::ceil(height)) + kLegendRowGap);
    c->setMargins(margins);
    // It lays its markers out again only when its geometry changes: markers made meanwhile (a rebuild) would
    // keep the rows of an earlier width.
    const QRectF place(area.left() + kLegendSide, area.bottom() - height - kLegendRowGap, room, height);
    if (legend->geometry() == place) legend->setGeometry(place.adjusted(0, 0, -1, 0));
    legend->setGeometry(place);
    legend->setVisible(rows > 0);
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    if (count_ >= 0) setWindow(first_, count_); // a narrower plot holds fewer bars
    placeLegend();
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

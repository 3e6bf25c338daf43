#pragma once
// The bar chart of the history window: one bar per period, never merged. Where more periods exist than the
// plot's width holds, it shows a window of them: the wheel zooms around the pointer, a drag pans, Home (or
// resetView) shows the newest periods again. kWh, MJ and yen each have their own axis.

#include <QColor>
#include <QStringList>
#include <QtCharts/QChartView>
#include <array>
#include <functional>
#include <optional>

class QBarSeries;

/// The axis a series is drawn against.
enum class ChartAxis { Kwh, Mj, Yen };

/// One series of bars: a value per period, nothing where the period has none; asked for the periods in view.
struct ChartSeries {
    QString name; ///< as the legend and the tooltip name it ("太陽光発電量[kWh]")
    ChartAxis axis = ChartAxis::Kwh;
    QColor colour;
    int decimals = 2;
    bool lastYear = false; ///< the same period a year earlier: drawn paler, its own period texts
    int column = -1;       ///< the value column (or the cost) it shows, for the caller's texts
    std::function<std::optional<double>(int period)> value;
};

using PeriodText = std::function<QString(int period)>;

/// What the chart shows: the periods and the series. A period's texts are asked for only when it is shown
/// (ten years of hours are 87,600 periods, a hundred of them in view).
struct ChartData {
    int count = 0;                                   ///< periods
    PeriodText period;                               ///< for the tooltip: "2026年11月"
    PeriodText label;                                ///< short, for the time axis: "2026/11"
    PeriodText completeness;                         ///< "記録 29/30日", "記録 3/7日（途中）"
    PeriodText lastYearPeriod, lastYearCompleteness; ///< the same a year earlier
    /// One more tooltip line for a bar of a series (the change from a year earlier); may be empty.
    std::function<QString(int series, int period)> comparison;
    QString note; ///< one more tooltip line ("週は月曜日から")
    QList<ChartSeries> series;
};

/// The value axes' ticks: each axis steps by a round number (1, 2 or 5 × 10ⁿ of its unit), zero is a tick
/// on every axis, and all have as many ticks below and above zero, so that their grid lines are the same.
struct ChartTicks {
    std::array<double, 3> step{1, 1, 1}; ///< per ChartAxis
    int below = 0, above = 1;            ///< ticks below and above zero
};
/// The ticks for the lowest and highest value on each axis in use.
ChartTicks chartTicks(const std::array<double, 3>& low, const std::array<double, 3>& high,
                      const std::array<bool, 3>& used);
/// The smallest of 1, 2, 5 × 10ⁿ not below rough (rough > 0).
double roundStep(double rough);
/// A tick's label: as many decimals as the step needs, zero as "0".
QString tickText(double value, double step);

class HistoryChart : public QChartView {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    /// Shows data, the newest periods that fit.
    void setData(const ChartData& data);
    const ChartData& data() const { return data_; }

    /// The periods in view: [first(), first() + count()).
    int first() const { return first_; }
    int count() const { return count_; }
    /// The most bars the plot's width holds with the present series (two pixels a bar at least).
    int maxVisible() const;
    /// Shows the newest periods that fit (Home, the reset button).
    void resetView();
    /// Zooms the time axis by factor (below 1: fewer periods) keeping the period at x (plot pixels) in place.
    void zoomAt(double factor, qreal x);
    /// Moves the window by bars periods (positive: later).
    void panBy(int bars);

    /// The tooltip of bar `period` of series `series`.
    QString toolTipText(int series, int period) const;
    /// Where bar `period` of series `series` stands in the view's coordinates (its middle), for tests.
    QPoint barCentre(int series, int period) const;
    /// The series and period of the bar at pos (the viewport's coordinates); {-1, -1} where there is none.
    std::pair<int, int> barAt(QPoint pos) const;

    /// Draws what is in view onto painter as it would look at size, with title above it (for PNG and SVG).
    void renderAt(QPainter* painter, QSize size, const QString& title);

Q_SIGNALS:
    /// The window of periods in view changed.
    void viewChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void setWindow(int first, int count);
    void rebuild();
    void placeLegend();
    QBarSeries* barsOf() const;

    ChartData data_;
    int first_ = 0, count_ = 0;
    bool dragging_ = false;
    qreal dragX_ = 0;
    int dragFirst_ = 0;
    std::array<double, 3> scale_{1, 1, 1}; ///< per axis: its values times this give the drawn height
};

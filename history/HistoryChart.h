#pragma once
// The bar chart of the history window: one bar per period, never merged. Where more periods exist than the
// plot's width holds, it shows a window of them: the wheel zooms around the pointer, a drag pans, Home (or
// resetView) shows the newest periods again. kWh, MJ and yen each have their own axis.

#include <QColor>
#include <QStringList>
#include <QtCharts/QChartView>
#include <array>

class QBarSeries;

/// The axis a series is drawn against.
enum class ChartAxis { Kwh, Mj, Yen };

/// One series of bars: a value per period (nothing where `present` is false).
struct ChartSeries {
    QString name; ///< as the legend and the tooltip name it ("太陽光発電量[kWh]")
    ChartAxis axis = ChartAxis::Kwh;
    QColor colour;
    int decimals = 2;
    bool lastYear = false; ///< the same period a year earlier: drawn paler, its own period texts
    QList<double> values;
    QList<bool> present;
};

/// What the chart shows: the periods (their texts for the tooltip and the axis, how complete each is) and
/// the series.
struct ChartData {
    QStringList periods;                               ///< "2026年11月"
    QStringList labels;                                ///< short, for the time axis ("2026/11")
    QStringList completeness;                          ///< "記録 29/30日"
    QStringList lastYearPeriods, lastYearCompleteness; ///< the same a year earlier
    QString note;                                      ///< one more tooltip line ("週は月曜日から")
    QList<ChartSeries> series;
};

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

    /// Draws what is in view onto painter as it would look at size (for PNG and SVG).
    void renderAt(QPainter* painter, QSize size);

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
    QBarSeries* barsOf() const;

    ChartData data_;
    int first_ = 0, count_ = 0;
    bool dragging_ = false;
    qreal dragX_ = 0;
    int dragFirst_ = 0;
    std::array<double, 3> scale_{1, 1, 1}; ///< per axis: its values times this give the drawn height
};

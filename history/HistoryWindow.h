#pragma once
// The history window: opens an archive folder or export files and shows their records as bars of whole
// periods (hours, days, weeks, months, years) over a chosen range, with the range's totals, averages, the
// cost estimate and the change from a year earlier, and the completeness report. It needs no unit.

#include "HistoryData.h"
#include "HistoryPeriods.h"
#include "HistorySettings.h"

#include <QDate>
#include <QWidget>
#include <memory>

namespace Ui {
class HistoryWindow;
}
class HistoryChart;
class QCheckBox;
class QDateEdit;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum RangeMode { WholeRange = 0, MonthRange = 1, YearRange = 2, FreeRange = 3 };

    explicit HistoryWindow(QWidget* parent = nullptr);
    ~HistoryWindow() override;

    /// Opens archive folders and export files (what the open buttons and `kestrova --history` do). False
    /// with lastError() naming the file and line when one cannot be read; what was shown stays.
    bool openPaths(const QStringList& paths);
    /// Writes the chart (PNG, SVG) or the shown series (CSV) as choice says. False with lastError().
    bool exportTo(const QString& path, const ExportChoice& choice);
    QString lastError() const { return lastError_; }

    /// The unit of a bar now.
    PeriodKind periodKind() const;
    /// The periods the chart and the table show now (and a year earlier, with 前年同期).
    const HistoryPeriodList& periods() const { return periods_; }
    const HistoryPeriodList& lastYearPeriods() const { return lastYear_; }
    /// The first and last key of the bar unit's records that the periods cover.
    qint64 rangeFirst() const { return from_; }
    qint64 rangeLast() const { return to_; }
    HistoryChart* chart() const { return chart_; }
    const HistoryData& data() const { return data_; }

Q_SIGNALS:
    /// The chart, totals and report show the current choices.
    void redrawn();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QList<QCheckBox*> columnBoxes() const;
    QList<int> chosenColumns() const;
    bool costShown() const;
    void openFolderClicked();
    void openFilesClicked();
    void exportClicked();
    void tariffClicked();
    void warn(const QString& text);
    void kindOrModeChanged();
    void dateTyped(QDateEdit* edit);
    void step(int direction);
    void redraw();
    void showChart();
    void showTitle();
    QString viewTitle() const;
    QString exportTitle(int width) const;
    void showTotals();
    void showReport();
    void keepChoices();

    std::unique_ptr<Ui::HistoryWindow> ui;
    HistoryChart* chart_ = nullptr;
    HistoryData data_;
    HistoryPeriodList periods_, lastYear_;
    TariffSetting tariff_;
    QString lastError_;
    qint64 from_ = 0, to_ = -1;
    int mode_ = WholeRange; // the range mode shown last
    bool updating_ = false; // the date fields are being set by the window itself
    bool holding_ = false;  // choices are being set that one redraw will show
    bool placed_ = false;   // the geometry was restored and fitted to the screen
    bool framed_ = false;   // fitted again with the frame the window manager gave it
};

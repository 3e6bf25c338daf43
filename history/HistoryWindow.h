#pragma once
// The history window: opens an archive folder or export files and shows their records as bar charts per
// hour, day or month over a chosen range, the range's totals and averages, and the completeness report.
// It needs no unit.

#include "HistoryData.h"

#include <QDate>
#include <QWidget>
#include <memory>

namespace Ui {
class HistoryWindow;
}
class HistoryChart;

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum RangeMode { WholeRange = 0, MonthRange = 1, YearRange = 2, FreeRange = 3 };

    explicit HistoryWindow(QWidget* parent = nullptr);
    ~HistoryWindow() override;

    /// Opens archive folders and export files (what the open buttons and `kestrova --history` do). False
    /// with lastError() naming the file and line when one cannot be read; what was shown stays.
    bool openPaths(const QStringList& paths);
    /// Saves the chart as a PNG file. False with lastError() when it cannot be written.
    bool savePng(const QString& path);
    QString lastError() const { return lastError_; }

    /// The key range the chart and totals show now (first and last included).
    qint64 rangeFirst() const { return from_; }
    qint64 rangeLast() const { return to_; }
    HistoryChart* chart() const { return chart_; }
    const HistoryData& data() const { return data_; }

Q_SIGNALS:
    /// The chart, totals and report show the current choices.
    void redrawn();

private:
    HistoryKind kind() const;
    void openFolderClicked();
    void openFilesClicked();
    void savePngClicked();
    void warn(const QString& text);
    void kindOrModeChanged();
    void step(int direction);
    void redraw();
    void showTotals();
    void showReport();

    std::unique_ptr<Ui::HistoryWindow> ui;
    HistoryChart* chart_ = nullptr;
    HistoryData data_;
    QString lastError_;
    qint64 from_ = 0, to_ = -1;
    int mode_ = WholeRange; // the range mode shown last
    bool updating_ = false; // the date fields are being set by the window itself
};

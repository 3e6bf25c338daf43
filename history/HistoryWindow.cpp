#include "HistoryWindow.h"

#include "HistoryChart.h"
#include "HistoryDialogs.h"
#include "TypedDates.h"
#include "UserSettings.h"
#include "ui_HistoryWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>

namespace {

const char* const kKindTitle[HistoryKindCount] = {"時間単位", "日単位", "月単位"};
const char* const kMissingUnit[HistoryKindCount] = {"時間", "日", "か月"};
const char* const kPeriodName[PeriodKindCount] = {"1時間", "1日", "1週", "1か月", "1年"};
const char* const kUnitName[PeriodKindCount] = {"時間", "日", "週", "月", "年"};
const char* const kCountUnit[PeriodKindCount] = {"時間", "日", "週", "か月", "年"}; // 3か月, not 3月
const QColor kColours[HistoryValueColumns] = {
    QColor(0xF2, 0xA9, 0x00), QColor(0x3A, 0x7B, 0xD5), QColor(0x4C, 0xAF, 0x50), QColor(0xD3, 0x2F, 0x2F),
    QColor(0x8E, 0x5C, 0xC4), QColor(0x8D, 0x6E, 0x63), QColor(0x26, 0xA6, 0x9A)};
const QColor kCostColour(0x60, 0x60, 0x60);
const QString kOpenFolderDialog = QStringLiteral("history open folder");
const QString kOpenFilesDialog = QStringLiteral("history open files");
const QString kExportDialog = QStringLiteral("history export");
const QString kGeometry = QStringLiteral("history/geometry");
constexpr int kCostRow = HistoryValueColumns + 1;

// Heat columns are in MJ, the others in kWh.
bool isHeat(int column) {
    return column >= 5;
}

// The keys of the days from..to (both included) for a kind.
std::pair<qint64, qint64> keysOfDays(HistoryKind kind, const QDate& from, const QDate& to) {
    switch (kind) {
    case HistoryHourly:
        return {from.toJulianDay() * 24, to.toJulianDay() * 24 + 23};
    case HistoryDaily:
        return {from.toJulianDay(), to.toJulianDay()};
    case HistoryMonthly:
        return {qint64(from.year()) * 12 + from.month() - 1, qint64(to.year()) * 12 + to.month() - 1};
    }
    return {0, -1};
}

// A short label for the time axis.
QString axisLabel(PeriodKind kind, const QDateTime& start) {
    switch (kind) {
    case PeriodKind::Hour:
        return start.toString(QStringLiteral("M/d H時"));
    case PeriodKind::Day:
    case PeriodKind::Week:
        return start.toString(QStringLiteral("yyyy/M/d"));
    case PeriodKind::Month:
        return start.toString(QStringLiteral("yyyy/M"));
    case PeriodKind::Year:
        return start.toString(QStringLiteral("yyyy"));
    }
    return {};
}

// A period against the same period a year earlier, in one column: the change in percent, or "—" and why.
QString changeText(PeriodKind kind, const HistoryPeriod& now, const HistoryPeriod& before, int column) {
    const QString problem = yearComparisonProblem(kind, now, before);
    if (!problem.isEmpty()) return QStringLiteral("—（%1）").arg(problem);
    const auto valueOf = [column](const HistoryPeriod& p) {
        return column == HistoryCostColumn ? p.cost.value_or(0) : p.sums[size_t(column)];
    };
    const std::optional<double> percent = percentChange(valueOf(now), valueOf(before));
    if (!percent) return QStringLiteral("—（前年同期の値が 0 です）");
    return QStringLiteral("%1%2%")
        .arg(*percent >= 0 ? QStringLiteral("+") : QString())
        .arg(*percent, 0, 'f', 1);
}

// The range one period of kind further.
QDate datePlusPeriods(PeriodKind kind, const QDate& date, int n) {
    switch (kind) {
    case PeriodKind::Hour:
    case PeriodKind::Day:
        return date.addDays(n);
    case PeriodKind::Week:
        return date.addDays(7 * qint64(n));
    case PeriodKind::Month:
        return date.addMonths(n);
    case PeriodKind::Year:
        return date.addYears(n);
    }
    return date;
}

// The window within the available area of its screen, title bar included: a saved geometry from a larger
// screen, or the form's size on a small or scaled one, would leave part of it out of reach.
void fitOnScreen(QWidget* w) {
    const QScreen* screen = w->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Before the window manager has framed it, allow for a title bar and borders.
    QMargins frame(w->geometry().left() - w->frameGeometry().left(),
                   w->geometry().top() - w->frameGeometry().top(),
                   w->frameGeometry().right() - w->geometry().right(),
                   w->frameGeometry().bottom() - w->geometry().bottom());
    if (frame.isNull()) frame = QMargins(4, w->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4, 4, 4);
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = w->size().boundedTo(room).expandedTo(w->minimumSize().boundedTo(room));
    w->resize(size);
    QPoint pos = w->frameGeometry().topLeft();
    pos.setX(
        std::clamp(pos.x(), area.left(), area.right() + 1 - size.width() - frame.left() - frame.right()));
    pos.setY(
        std::clamp(pos.y(), area.top(), area.bottom() + 1 - size.height() - frame.top() - frame.bottom()));
    w->move(pos);
}

} // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window), ui(new Ui::HistoryWindow) {
    // The form lies in a scroll area: on a screen smaller than its controls need, the window still fits.
    ui->setupUi(this);
    chart_ = new HistoryChart(ui->chartHolder);
    ui->chartLayout->addWidget(chart_);
    connect(chart_, &HistoryChart::viewChanged, this, &HistoryWindow::showTitle);

    const QStringList columns = HistorySeries().columnNames();
    const ViewChoice kept = loadViewChoice();
    tariff_ = loadTariff();
    for (int c = 0; c < HistoryValueColumns; ++c) {
        QCheckBox* box = columnBoxes()[c];
        box->setText(columns.value(c));
        box->setToolTip(isHeat(c) ? QStringLiteral("右軸（MJ）") : QStringLiteral("左軸（kWh）"));
        if (c < kept.columns.size()) box->setChecked(kept.columns[c]);
    }
    if (kept.unit >= 0 && kept.unit < PeriodKindCount) ui->cmbKind->setCurrentIndex(kept.unit);
    ui->chkLastYear->setChecked(kept.lastYear);
    ui->chkCost->setChecked(kept.cost);
    const QList<QCheckBox*> choices = columnBoxes() + QList<QCheckBox*>{ui->chkLastYear, ui->chkCost};
    for (QCheckBox* box : choices)
        connect(box, &QCheckBox::toggled, this, [this] {
            keepChoices();
            redraw();
        });
    ui->tblTotals->setColumnCount(4);
    ui->tblTotals->setRowCount(kCostRow + 1);
    ui->tblTotals->setVerticalHeaderLabels(QStringList{QStringLiteral("記録数")} + columns +
                                           QStringList{historyCostColumnName()});

    connect(ui->btnOpenFolder, &QPushButton::clicked, this, &HistoryWindow::openFolderClicked);
    connect(ui->btnOpenFiles, &QPushButton::clicked, this, &HistoryWindow::openFilesClicked);
    connect(ui->btnExport, &QPushButton::clicked, this, &HistoryWindow::exportClicked);
    connect(ui->btnTariff, &QPushButton::clicked, this, &HistoryWindow::tariffClicked);
    connect(ui->btnResetView, &QPushButton::clicked, chart_, &HistoryChart::resetView);
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, [this] {
        keepChoices();
        kindOrModeChanged();
    });
    connect(ui->cmbRange, &QComboBox::currentIndexChanged, this, &HistoryWindow::kindOrModeChanged);
    // Typed dates count once complete (Return or leaving the field), not at each digit.
    new TypedDates(ui->dateFrom);
    new TypedDates(ui->dateTo);
    connect(ui->dateFrom, &QDateEdit::dateChanged, this, [this] { dateTyped(ui->dateFrom); });
    connect(ui->dateTo, &QDateEdit::dateChanged, this, [this] { dateTyped(ui->dateTo); });
    connect(ui->btnPrevious, &QToolButton::clicked, this, [this] { step(-1); });
    connect(ui->btnNext, &QToolButton::clicked, this, [this] { step(1); });
    kindOrModeChanged();
}

HistoryWindow::~HistoryWindow() {
    // Closed with the program rather than by the user: keep where it stood all the same.
    if (placed_ && isVisible()) userSettings()->setValue(kGeometry, saveGeometry());
}

QList<QCheckBox*> HistoryWindow::columnBoxes() const {
    return {ui->chkColumn0, ui->chkColumn1, ui->chkColumn2, ui->chkColumn3,
            ui->chkColumn4, ui->chkColumn5, ui->chkColumn6};
}

QList<int> HistoryWindow::chosenColumns() const {
    QList<int> chosen;
    for (int c = 0; c < HistoryValueColumns; ++c)
        if (columnBoxes()[c]->isChecked()) chosen.append(c);
    return chosen;
}

bool HistoryWindow::costShown() const {
    return ui->chkCost->isChecked() && periods_.tariff.has_value();
}

PeriodKind HistoryWindow::periodKind() const {
    return PeriodKind(std::clamp(ui->cmbKind->currentIndex(), 0, PeriodKindCount - 1));
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placed_) return;
    placed_ = true;
    restoreGeometry(userSettings()->value(kGeometry).toByteArray());
    fitOnScreen(this);
}

void HistoryWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The first fit could only assume a frame; once the window manager has framed the window, the real
    // one (a taller title bar, say) may put its bottom off the screen.
    if (placed_ && !framed_ && frameGeometry() != geometry()) {
        framed_ = true;
        fitOnScreen(this);
    }
}

void HistoryWindow::hideEvent(QHideEvent* event) {
    if (placed_) userSettings()->setValue(kGeometry, saveGeometry());
    QWidget::hideEvent(event);
}

void HistoryWindow::keepChoices() {
    ViewChoice choice;
    choice.unit = ui->cmbKind->currentIndex();
    for (QCheckBox* box : columnBoxes())
        choice.columns.append(box->isChecked());
    choice.lastYear = ui->chkLastYear->isChecked();
    choice.cost = ui->chkCost->isChecked();
    saveViewChoice(choice);
}

bool HistoryWindow::openPaths(const QStringList& paths) {
    if (!data_.load(paths, &lastError_)) return false;
    ui->lblSource->setText(paths.size() == 1 ? QDir::toNativeSeparators(paths.first())
                                             : QStringLiteral("%1 個のファイル").arg(data_.files().size()));
    ui->lblSource->setToolTip(data_.files().join(QLatin1Char('\n')));
    ui->btnExport->setEnabled(true);
    // Start on a unit whose records are there, the newest date picked for a month or year.
    if (!recordedDates(data_, periodKind()).isValid())
        for (int k = 0; k < PeriodKindCount; ++k)
            if (recordedDates(data_, PeriodKind(k)).isValid()) {
                holding_ = true; // drawn once, below
                ui->cmbKind->setCurrentIndex(k);
                holding_ = false;
                break;
            }
    const HistoryDateRange recorded = recordedDates(data_, periodKind());
    if (recorded.isValid()) {
        updating_ = true;
        ui->dateFrom->setDate(recorded.last);
        updating_ = false;
    }
    showReport();
    redraw();
    return true;
}

void HistoryWindow::warn(const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Kestrova"), text);
}

void HistoryWindow::openFolderClicked() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("フォルダを指定してください"), lastFolder(kOpenFolderDialog, QDir::homePath()));
    if (folder.isEmpty()) return;
    rememberFolder(kOpenFolderDialog, folder);
    if (!openPaths({folder})) warn(lastError_);
}

void HistoryWindow::openFilesClicked() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("計測データのファイルを指定してください"),
                                      lastFolder(kOpenFilesDialog, QDir::homePath()),
                                      QStringLiteral("計測データ (*.csv);;すべてのファイル (*)"));
    if (files.isEmpty()) return;
    rememberFolder(kOpenFilesDialog, files.first());
    if (!openPaths(files)) warn(lastError_);
}

void HistoryWindow::tariffClicked() {
    auto* dialog = new TariffDialog(tariff_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        tariff_ = dialog->tariff();
        saveTariff(tariff_);
        if (tariff_.isSet()) ui->chkCost->setChecked(true); // what the user set it for
        redraw();
    });
    dialog->open();
}

void HistoryWindow::exportClicked() {
    auto* dialog = new ExportDialog(loadExportChoice(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const ExportChoice choice = dialog->choice();
        saveExportChoice(choice);
        static const char* const kSuffix[] = {"png", "svg", "csv"};
        static const char* const kFilter[] = {"PNG 画像 (*.png)", "SVG 画像 (*.svg)", "CSV (*.csv)"};
        const QString suffix = QString::fromLatin1(kSuffix[choice.format]);
        const QString start =
            lastFolder(kExportDialog, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
        const QString suggested =
            QDir(start).filePath(QStringLiteral("history-%1.%2")
                                     .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), suffix));
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("書き出し"), suggested,
                                                    QString::fromUtf8(kFilter[choice.format]));
        if (path.isEmpty()) return;
        if (!path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive)) path += QLatin1Char('.') + suffix;
        rememberFolder(kExportDialog, path);
        if (!exportTo(path, choice)) warn(lastError_);
    });
    dialog->open();
}

void HistoryWindow::kindOrModeChanged() {
    const int mode = ui->cmbRange->currentIndex();
    // From the whole range to a month or a year: the newest one, as an owner looks at first.
    const HistoryDateRange recorded = recordedDates(data_, periodKind());
    if (mode_ == WholeRange && (mode == MonthRange || mode == YearRange) && recorded.isValid()) {
        updating_ = true;
        ui->dateFrom->setDate(recorded.last);
        updating_ = false;
    }
    mode_ = mode;
    ui->dateFrom->setEnabled(mode != WholeRange);
    ui->dateTo->setEnabled(mode == FreeRange);
    ui->btnPrevious->setEnabled(mode != WholeRange);
    ui->btnNext->setEnabled(mode != WholeRange);
    const QString by = mode == MonthRange  ? QStringLiteral("1か月")
                       : mode == YearRange ? QStringLiteral("1年")
                                           : QString::fromUtf8(kPeriodName[int(periodKind())]);
    ui->btnPrevious->setToolTip(QStringLiteral("%1前へ").arg(by));
    ui->btnNext->setToolTip(QStringLiteral("%1後へ").arg(by));
    const QString format = mode == MonthRange  ? QStringLiteral("yyyy/MM")
                           : mode == YearRange ? QStringLiteral("yyyy")
                                               : QStringLiteral("yyyy/MM/dd");
    ui->dateFrom->setDisplayFormat(format);
    redraw();
}

void HistoryWindow::dateTyped(QDateEdit* edit) {
    if (updating_) return;
    // A typed start after the end (or end before the start) takes the other along: the range stays valid.
    if (ui->cmbRange->currentIndex() == FreeRange && ui->dateFrom->date() > ui->dateTo->date()) {
        updating_ = true;
        (edit == ui->dateFrom ? ui->dateTo : ui->dateFrom)->setDate(edit->date());
        updating_ = false;
    }
    redraw();
}

void HistoryWindow::step(int direction) {
    const QDate from = ui->dateFrom->date(), to = ui->dateTo->date();
    updating_ = true;
    switch (ui->cmbRange->currentIndex()) {
    case MonthRange:
        ui->dateFrom->setDate(from.addMonths(direction));
        break;
    case YearRange:
        ui->dateFrom->setDate(from.addYears(direction));
        break;
    case FreeRange:
        ui->dateTo->setDate(datePlusPeriods(periodKind(), to, direction));
        ui->dateFrom->setDate(datePlusPeriods(periodKind(), from, direction));
        break;
    default:
        break;
    }
    updating_ = false;
    redraw();
}

void HistoryWindow::redraw() {
    if (holding_) return;
    const PeriodKind kind = periodKind();
    QDate from = ui->dateFrom->date(), to = ui->dateTo->date();
    switch (ui->cmbRange->currentIndex()) {
    case WholeRange:
        from = to = QDate(); // from the first record to the last
        break;
    case MonthRange:
        from = QDate(from.year(), from.month(), 1);
        to = from.addMonths(1).addDays(-1);
        break;
    case YearRange:
        from = QDate(from.year(), 1, 1);
        to = QDate(from.year(), 12, 31);
        break;
    default:
        if (to < from) std::swap(from, to);
        break;
    }
    std::optional<HistoryTariff> tariff;
    if (tariff_.isSet()) tariff = HistoryTariff{tariff_.buy, tariff_.sell, tariff_.basic};
    periods_ = historyPeriods(data_, kind, from, to, tariff);
    lastYear_ =
        ui->chkLastYear->isChecked() ? historyPeriodsYearEarlier(data_, periods_) : HistoryPeriodList{};
    if (!periods_.periods.isEmpty()) {
        const QDate first = periods_.periods.first().start.date();
        const QDate last = periodStartAfter(kind, periods_.periods.last().start, 1).addSecs(-1).date();
        std::tie(from_, to_) = keysOfDays(periodSource(kind), first, last);
        if (!from.isValid()) from = first, to = last;
    } else {
        from_ = 0, to_ = -1;
    }
    if (from.isValid()) {
        updating_ = true;
        ui->dateFrom->setDate(from);
        ui->dateTo->setDate(to);
        updating_ = false;
    }
    showChart();
    showTotals();
    Q_EMIT redrawn();
}

void HistoryWindow::showChart() {
    const PeriodKind kind = periodKind();
    const bool any = std::any_of(periods_.periods.begin(), periods_.periods.end(),
                                 [](const HistoryPeriod& p) { return p.hasRecords(); });
    if (!any && !data_.files().isEmpty()) {
        const HistoryDateRange recorded = recordedDates(data_, kind);
        const QString unit = QString::fromUtf8(kUnitName[int(kind)]);
        ui->lblNoData->setText(
            recorded.isValid()
                ? QStringLiteral("この期間の記録はありません（%1単位の記録があるのは %2 ～ %3）")
                      .arg(unit, recorded.first.toString(QStringLiteral("yyyy/MM/dd")),
                           recorded.last.toString(QStringLiteral("yyyy/MM/dd")))
                : QStringLiteral("この期間の記録はありません（%1単位の記録はありません）").arg(unit));
    }
    ui->lblNoData->setVisible(!any && !data_.files().isEmpty());
    chart_->setVisible(any || data_.files().isEmpty());

    ChartData d;
    const bool lastYear = ui->chkLastYear->isChecked();
    // The texts are made for the periods shown only: the lists are shared, not copied.
    const HistoryPeriodList now = periods_, before = lastYear_;
    d.count = int(now.periods.size());
    d.period = [now](int i) { return periodLabel(now.kind, now.periods.value(i).start); };
    // A run without records left out (a record dated far away) shows as "…" before the period after it.
    QHash<int, HistorySkippedRun> after;
    for (const HistorySkippedRun& r : now.skipped)
        after.insert(int(r.before), r);
    d.label = [now, after](int i) {
        return (after.contains(i) ? QStringLiteral("… ") : QString()) +
               axisLabel(now.kind, now.periods.value(i).start);
    };
    d.completeness = [now, after](int i) {
        QString text = periodCompletenessText(now.kind, now.periods.value(i));
        if (const auto r = after.constFind(i); r != after.cend())
            text += QStringLiteral("\nその前の %1 ～ %2 の %3%4は記録なし（表示していません）")
                        .arg(periodLabel(now.kind, r->first), periodLabel(now.kind, r->last))
                        .arg(r->count)
                        .arg(QString::fromUtf8(kCountUnit[int(now.kind)]));
        return text;
    };
    if (lastYear) {
        d.lastYearPeriod = [now, before](int i) {
            return i < before.periods.size() ? periodLabel(now.kind, before.periods[i].start) : QString();
        };
        d.lastYearCompleteness = [now, before](int i) {
            return i < before.periods.size() ? periodCompletenessText(now.kind, before.periods[i])
                                             : QString();
        };
    }
    if (kind == PeriodKind::Week) d.note = QStringLiteral("週は月曜日から日曜日まで");
    const QStringList names = HistorySeries().columnNames();
    const auto addSeries = [&](const QString& name, ChartAxis axis, const QColor& colour, int decimals,
                               int column, const auto& valueOf) {
        for (bool earlier : {false, true}) {
            if (earlier && !lastYear) break;
            const HistoryPeriodList& list = earlier ? lastYear_ : periods_;
            // Asked for the periods in view only.
            const HistoryPeriodList shared = list;
            ChartSeries s{name,
                          axis,
                          colour,
                          decimals,
                          earlier,
                          column,
                          [shared, valueOf](int i) -> std::optional<double> {
                              if (i < 0 || i >= shared.periods.size()) return std::nullopt;
                              return valueOf(shared.periods[i]);
                          }};
            d.series.append(s);
        }
    };
    for (int c : chosenColumns())
        addSeries(names.value(c).section(QLatin1Char('['), 0, 0), isHeat(c) ? ChartAxis::Mj : ChartAxis::Kwh,
                  kColours[c], periods_.decimals[size_t(c)], c, [c](const HistoryPeriod& p) {
                      return p.hasRecords() ? std::optional<double>(p.sums[size_t(c)]) : std::nullopt;
                  });
    if (costShown())
        addSeries(historyCostColumnName().section(QLatin1Char('['), 0, 0), ChartAxis::Yen, kCostColour, 2,
                  HistoryCostColumn, [](const HistoryPeriod& p) { return p.cost; });
    if (lastYear) {
        const QList<ChartSeries> series = d.series;
        d.comparison = [now, before, series](int s, int i) {
            if (s < 0 || s >= series.size() || series[s].lastYear || i >= before.periods.size())
                return QString();
            const HistoryPeriod &a = now.periods.value(i), &b = before.periods[i];
            return QStringLiteral("前年同期比: ") + changeText(now.kind, a, b, series[s].column);
        };
    }
    chart_->setData(d);
    showTitle();
}

QString HistoryWindow::viewTitle() const {
    const ChartData& d = chart_->data();
    if (d.count == 0) return {};
    const int first = chart_->first(), last = chart_->first() + chart_->count() - 1;
    return QStringLiteral("%1 ～ %2（棒1本 = %3）")
        .arg(d.period(first), d.period(last), QString::fromUtf8(kPeriodName[int(periodKind())]));
}

void HistoryWindow::showTitle() {
    const ChartData& d = chart_->data();
    QString title = viewTitle();
    if (chart_->count() < d.count)
        title += QStringLiteral("  %1本中 %2本を表示").arg(d.count).arg(chart_->count());
    chart_->chart()->setTitle(title);
}

QString HistoryWindow::exportTitle(int width) const {
    // The range, then the series (their units are in the legend), wrapped between names well within the
    // picture's width: the chart cuts a title line that does not fit.
    const QFontMetrics metrics(chart_->chart()->titleFont());
    QStringList names;
    bool earlier = false;
    for (const ChartSeries& s : chart_->data().series) {
        earlier = earlier || s.lastYear;
        if (!s.lastYear) names.append(s.name);
    }
    if (earlier && !names.isEmpty()) names.last() += QStringLiteral("（前年同期とも）");
    QStringList lines{viewTitle()};
    QString line;
    for (const QString& name : names) {
        const QString longer = line.isEmpty() ? name : line + QStringLiteral("・") + name;
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width * 0.7) {
            lines.append(line + QStringLiteral("・"));
            line = name;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) lines.append(line);
    return lines.join(QStringLiteral("<br>"));
}

void HistoryWindow::showTotals() {
    const HistoryPeriodTotals t = historyPeriodTotals(periods_);
    const bool lastYear = ui->chkLastYear->isChecked();
    const HistoryPeriodTotals before = lastYear ? historyPeriodTotals(lastYear_) : HistoryPeriodTotals{};
    const HistoryYearTotals compared =
        lastYear ? historyYearTotals(periods_, lastYear_) : HistoryYearTotals{};
    const QString unit = QString::fromUtf8(kCountUnit[int(periodKind())]);
    ui->tblTotals->setColumnCount(lastYear ? 4 : 2);
    ui->tblTotals->setHorizontalHeaderLabels(
        {QStringLiteral("合計"),
         QStringLiteral("平均（%1あたり）").arg(QString::fromUtf8(kPeriodName[int(periodKind())])),
         QStringLiteral("前年同期"), QStringLiteral("増減")});
    const auto cell = [this](int row, int column, const QString& text, const QString& tip = {}) {
        // The year-before columns exist only with 前年同期; an item set past the last column is not taken.
        if (column >= ui->tblTotals->columnCount()) return;
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(tip);
        ui->tblTotals->setItem(row, column, item);
    };
    // What the year-earlier columns compare: the pairs of periods complete in both years, or why none.
    const QString comparedTip = compared.compared > 0
                                    ? QStringLiteral("両年とも記録の揃った %1%3を比べています（%2%3中）")
                                          .arg(compared.compared)
                                          .arg(compared.pairs)
                                          .arg(unit)
                                    : compared.problem;
    const auto change = [&](double now, double earlier) -> std::pair<QString, QString> {
        if (compared.compared == 0) return {QStringLiteral("—"), comparedTip};
        const std::optional<double> percent = percentChange(now, earlier);
        if (!percent) return {QStringLiteral("—"), QStringLiteral("前年同期の値が 0 です")};
        return {QStringLiteral("%1%2%")
                    .arg(*percent >= 0 ? QStringLiteral("+") : QString())
                    .arg(*percent, 0, 'f', 1),
                comparedTip};
    };
    const bool held = t.periodsWithRecords > 0;
    const QString partialTip =
        t.partial > 0
            ? QStringLiteral("途中: %1%2は取得の時点でまだ数えられていました（その後の取得がありません）")
                  .arg(t.partial)
                  .arg(unit)
            : QString();
    cell(0, 0,
         QStringLiteral("%1/%2%3")
             .arg(t.records)
             .arg(t.expected)
             .arg(t.partial > 0 ? QStringLiteral(" 途中") : QString()),
         partialTip);
    cell(0, 1, QString());
    cell(0, 2,
         QStringLiteral("%1/%2%3")
             .arg(before.records)
             .arg(before.expected)
             .arg(before.partial > 0 ? QStringLiteral(" 途中") : QString()),
         comparedTip);
    cell(0, 3, QString());
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const size_t i = size_t(c);
        cell(c + 1, 0, held ? periodValueText(periods_, c, t.sums[i]) : QStringLiteral("—"));
        cell(c + 1, 1,
             held ? QString::number(t.averages[i], 'f', periods_.decimals[i] + 1) : QStringLiteral("—"));
        cell(c + 1, 2,
             compared.compared > 0 ? periodValueText(lastYear_, c, compared.before[i]) : QStringLiteral("—"),
             compared.compared > 0 ? comparedTip + QStringLiteral("\nこの範囲の同じ期間: %1")
                                                       .arg(periodValueText(periods_, c, compared.now[i]))
                                   : comparedTip);
        const auto [text, tip] = change(compared.now[i], compared.before[i]);
        cell(c + 1, 3, text, tip);
    }
    const auto yen = [this](const std::optional<double>& v) {
        return v ? periodValueText(periods_, HistoryCostColumn, *v) : QStringLiteral("—");
    };
    const bool priced = periods_.tariff.has_value();
    const QString costTip =
        QStringLiteral("買電量 × 買電単価 − 売電量 × 売電単価 + 基本料金。基本料金は記録のある日の分だけ"
                       "（月の記録は1か月分、日の記録は1日分、時間の記録はその24分の1）");
    ui->tblTotals->verticalHeaderItem(kCostRow)->setToolTip(costTip);
    ui->tblTotals->verticalHeader()->setSectionHidden(kCostRow, !priced);
    cell(kCostRow, 0, yen(t.cost), costTip);
    cell(kCostRow, 1, yen(t.averageCost), costTip);
    cell(kCostRow, 2, yen(compared.beforeCost), comparedTip);
    if (compared.nowCost && compared.beforeCost) {
        const auto [text, tip] = change(*compared.nowCost, *compared.beforeCost);
        cell(kCostRow, 3, text, tip);
    } else {
        cell(kCostRow, 3, QStringLiteral("—"), comparedTip);
    }
    ui->tblTotals->setRowHidden(kCostRow, !priced);
    ui->tblTotals->resizeColumnsToContents();
    // Every row in view where the screen has room; a scroll bar otherwise.
    const int full = ui->tblTotals->horizontalHeader()->height() + ui->tblTotals->verticalHeader()->length() +
                     2 * ui->tblTotals->frameWidth();
    ui->tblTotals->setMaximumHeight(full);
    const int room = screen() ? screen()->availableGeometry().height() / 3 : full;
    ui->tblTotals->setMinimumHeight(std::min(full, room));
}

void HistoryWindow::showReport() {
    QString text = QStringLiteral("記録の揃い具合\n");
    const HistoryReport& report = data_.report();
    for (int k = 0; k < HistoryKindCount; ++k) {
        const HistoryKindReport& r = report.kinds[k];
        const HistoryKind kind = HistoryKind(k);
        const QString title = QString::fromUtf8(kKindTitle[k]);
        if (!r.present || r.distinct == 0) {
            text += QStringLiteral("%1: 記録なし\n").arg(title);
            continue;
        }
        text += QStringLiteral("%1: %2件  %3 ～ %4  欠測 %5%6\n")
                    .arg(title)
                    .arg(r.records)
                    .arg(historyKeyText(kind, r.first), historyKeyText(kind, r.last))
                    .arg(r.missing)
                    .arg(QString::fromUtf8(kMissingUnit[k]));
        for (const HistoryGap& gap : r.gaps)
            text += gap.from == gap.to
                        ? QStringLiteral("    欠測 %1\n").arg(historyKeyText(kind, gap.from))
                        : QStringLiteral("    欠測 %1 ～ %2（%3%4）\n")
                              .arg(historyKeyText(kind, gap.from), historyKeyText(kind, gap.to))
                              .arg(gap.count())
                              .arg(QString::fromUtf8(kMissingUnit[k]));
    }
    ui->txtReport->setPlainText(text);
}

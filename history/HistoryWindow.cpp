#include "HistoryWindow.h"

#include "HistoryChart.h"
#include "ui_HistoryWindow.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

const char* const kPerPeriod[HistoryKindCount] = {"平均（1時間あたり）", "平均（1日あたり）",
                                                  "平均（1か月あたり）"};
const char* const kKindTitle[HistoryKindCount] = {"時間単位", "日単位", "月単位"};
const char* const kMissingUnit[HistoryKindCount] = {"時間", "日", "か月"};

QDate keyDate(HistoryKind kind, qint64 key) {
    return historyKeyTime(kind, key).date();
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

} // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent, Qt::Window), ui(new Ui::HistoryWindow) {
    ui->setupUi(this);
    chart_ = new HistoryChart(ui->chartHolder);
    ui->chartLayout->addWidget(chart_);

    const QStringList columns = HistorySeries().columnNames();
    const QList<QCheckBox*> boxes = {ui->chkColumn0, ui->chkColumn1, ui->chkColumn2, ui->chkColumn3,
                                     ui->chkColumn4, ui->chkColumn5, ui->chkColumn6};
    for (int c = 0; c < HistoryValueColumns; ++c) {
        boxes[c]->setText(columns.value(c));
        connect(boxes[c], &QCheckBox::toggled, this, &HistoryWindow::redraw);
    }
    ui->tblTotals->setColumnCount(2);
    ui->tblTotals->setRowCount(HistoryValueColumns + 1);
    QStringList rows{QStringLiteral("記録数")};
    ui->tblTotals->setVerticalHeaderLabels(rows + columns);

    connect(ui->btnOpenFolder, &QPushButton::clicked, this, &HistoryWindow::openFolderClicked);
    connect(ui->btnOpenFiles, &QPushButton::clicked, this, &HistoryWindow::openFilesClicked);
    connect(ui->btnSavePng, &QPushButton::clicked, this, &HistoryWindow::savePngClicked);
    connect(ui->cmbKind, &QComboBox::currentIndexChanged, this, &HistoryWindow::kindOrModeChanged);
    connect(ui->cmbRange, &QComboBox::currentIndexChanged, this, &HistoryWindow::kindOrModeChanged);
    connect(ui->dateFrom, &QDateEdit::dateChanged, this, [this] {
        if (!updating_) redraw();
    });
    connect(ui->dateTo, &QDateEdit::dateChanged, this, [this] {
        if (!updating_) redraw();
    });
    connect(ui->btnPrevious, &QToolButton::clicked, this, [this] { step(-1); });
    connect(ui->btnNext, &QToolButton::clicked, this, [this] { step(1); });
    kindOrModeChanged();
}

HistoryWindow::~HistoryWindow() = default;

HistoryKind HistoryWindow::kind() const {
    return HistoryKind(std::clamp(ui->cmbKind->currentIndex(), 0, HistoryKindCount - 1));
}

bool HistoryWindow::openPaths(const QStringList& paths) {
    if (!data_.load(paths, &lastError_)) return false;
    ui->lblSource->setText(paths.size() == 1 ? QDir::toNativeSeparators(paths.first())
                                             : QStringLiteral("%1 個のファイル").arg(data_.files().size()));
    ui->lblSource->setToolTip(data_.files().join(QLatin1Char('\n')));
    ui->btnSavePng->setEnabled(true);
    // Start on the kind that holds records, the newest date picked for a month or year.
    if (data_.series(kind()).isEmpty())
        for (int k = 0; k < HistoryKindCount; ++k)
            if (!data_.series(HistoryKind(k)).isEmpty()) {
                ui->cmbKind->setCurrentIndex(k);
                break;
            }
    const HistorySeries& s = data_.series(kind());
    if (!s.isEmpty()) {
        updating_ = true;
        ui->dateFrom->setDate(keyDate(s.kind(), s.keys().last()));
        updating_ = false;
    }
    showReport();
    redraw();
    return true;
}

bool HistoryWindow::savePng(const QString& path) {
    const QPixmap picture = chart_->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        lastError_ =
            QStringLiteral("ファイル「%1」を書き込めませんでした").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

void HistoryWindow::warn(const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Kestrova"), text);
}

void HistoryWindow::openFolderClicked() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを指定してください"));
    if (!folder.isEmpty() && !openPaths({folder})) warn(lastError_);
}

void HistoryWindow::openFilesClicked() {
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QStringLiteral("計測データのファイルを指定してください"),
                                      QString(), QStringLiteral("計測データ (*.csv);;すべてのファイル (*)"));
    if (!files.isEmpty() && !openPaths(files)) warn(lastError_);
}

void HistoryWindow::savePngClicked() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
            .filePath(QStringLiteral("history-%1.png")
                          .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("グラフの保存"), suggested,
                                                QStringLiteral("PNG 画像 (*.png)"));
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    if (!savePng(path)) warn(lastError_);
}

void HistoryWindow::kindOrModeChanged() {
    const int mode = ui->cmbRange->currentIndex();
    // From the whole range to a month or a year: the newest one, as an owner looks at first.
    const HistorySeries& s = data_.series(kind());
    if (mode_ == WholeRange && (mode == MonthRange || mode == YearRange) && !s.isEmpty()) {
        updating_ = true;
        ui->dateFrom->setDate(keyDate(s.kind(), s.keys().last()));
        updating_ = false;
    }
    mode_ = mode;
    ui->dateFrom->setEnabled(mode != WholeRange);
    ui->dateTo->setEnabled(mode == FreeRange);
    ui->btnPrevious->setEnabled(mode != WholeRange);
    ui->btnNext->setEnabled(mode != WholeRange);
    const QString format = mode == MonthRange  ? QStringLiteral("yyyy/MM")
                           : mode == YearRange ? QStringLiteral("yyyy")
                                               : QStringLiteral("yyyy/MM/dd");
    ui->dateFrom->setDisplayFormat(format);
    redraw();
}

void HistoryWindow::step(int direction) {
    const QDate from = ui->dateFrom->date(), to = ui->dateTo->date();
    switch (ui->cmbRange->currentIndex()) {
    case MonthRange:
        ui->dateFrom->setDate(from.addMonths(direction));
        break;
    case YearRange:
        ui->dateFrom->setDate(from.addYears(direction));
        break;
    case FreeRange: {
        const qint64 days = (from.daysTo(to) + 1) * direction;
        updating_ = true;
        ui->dateTo->setDate(to.addDays(days));
        updating_ = false;
        ui->dateFrom->setDate(from.addDays(days));
        break;
    }
    default:
        break;
    }
}

void HistoryWindow::redraw() {
    const HistorySeries& s = data_.series(kind());
    QDate from = ui->dateFrom->date(), to = ui->dateTo->date();
    switch (ui->cmbRange->currentIndex()) {
    case WholeRange:
        if (!s.isEmpty()) {
            from = keyDate(s.kind(), s.keys().first());
            to = keyDate(s.kind(), s.keys().last());
            if (s.kind() == HistoryMonthly) to = to.addMonths(1).addDays(-1);
        }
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
    updating_ = true;
    ui->dateFrom->setDate(from);
    ui->dateTo->setDate(to);
    updating_ = false;

    std::tie(from_, to_) = keysOfDays(kind(), from, to);
    const QList<QCheckBox*> boxes = {ui->chkColumn0, ui->chkColumn1, ui->chkColumn2, ui->chkColumn3,
                                     ui->chkColumn4, ui->chkColumn5, ui->chkColumn6};
    std::array<bool, HistoryValueColumns> columns{};
    for (int c = 0; c < HistoryValueColumns; ++c)
        columns[size_t(c)] = boxes[c]->isChecked();
    chart_->draw(s, from_, to_, columns);
    showTotals();
    Q_EMIT redrawn();
}

void HistoryWindow::showTotals() {
    const HistorySeries& s = data_.series(kind());
    const HistoryTotals t = historyTotals(s, from_, to_);
    ui->tblTotals->setHorizontalHeaderLabels({QStringLiteral("合計"), QString::fromUtf8(kPerPeriod[kind()])});
    const auto cell = [this](int row, int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->tblTotals->setItem(row, column, item);
    };
    cell(0, 0, QString::number(t.records));
    cell(0, 1, QString());
    for (int c = 0; c < HistoryValueColumns; ++c) {
        const int decimals = c >= 5 ? 1 : 2; // as the unit writes them: kWh with two, MJ with one
        const double sum = t.sums[size_t(c)];
        cell(c + 1, 0, QString::number(sum, 'f', decimals));
        cell(c + 1, 1, t.records ? QString::number(sum / double(t.records), 'f', decimals + 1) : QString());
    }
    ui->tblTotals->resizeColumnsToContents();
    // Every row in view: the table is short, a scroll bar would hide the heat columns.
    ui->tblTotals->setMinimumHeight(ui->tblTotals->horizontalHeader()->height() +
                                    ui->tblTotals->verticalHeader()->length() +
                                    2 * ui->tblTotals->frameWidth());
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

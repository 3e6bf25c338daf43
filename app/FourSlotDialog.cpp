#include "FourSlotDialog.h"

#include "Dialogs.h"
#include "FourSlotCell.h"
#include "ImageFormat.h"
#include "Main.h"
#include "Messages.h"
#include "PhotoSetJob.h"
#include "ui_FourSlotCell.h"
#include "ui_FourSlotDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

namespace {

QString nameOf(const FourSlotEntry& e) {
    QStringList names;
    for (const FolderPhoto& p : e.photos.photos)
        names << QFileInfo(p.path).fileName();
    return names.join(QStringLiteral(" + "));
}

} // namespace

FourSlotDialog::FourSlotDialog(TfrmMain* main, bool dither)
    : QDialog(main), ui(std::make_unique<Ui::FourSlotDialog>()), main_(main) {
    ui->setupUi(this);
    cells_ = {ui->slot1, ui->slot2, ui->slot3, ui->slot4};
    ui->chkDither->setChecked(dither);
    ui->barSend->setRange(0, 100);
    for (int n = 0; n < 4; ++n) {
        FourSlotCell* c = cells_[size_t(n)];
        connect(c, &FourSlotCell::swapLeft, this, [this, n] { swapSlots(n, n - 1); });
        connect(c, &FourSlotCell::swapRight, this, [this, n] { swapSlots(n, n + 1); });
        connect(c, &FourSlotCell::openPhoto, this, [this, n] { openSlot(n); });
        connect(c, &FourSlotCell::autoPlaceToggled, this, [this, n](bool on) {
            entries_[size_t(n)].autoPlace = on;
            rebuildSlot(n);
        });
        connect(c, &FourSlotCell::dropToggled, this, [this, n](bool on) {
            entries_[size_t(n)].drop = on;
            showSlot(n);
            tellReady();
            enableControls();
        });
    }
    connect(ui->btnFolder, &QPushButton::clicked, this, &FourSlotDialog::chooseFolder);
    connect(ui->cmbFill, &QComboBox::currentIndexChanged, this, [this] {
        // Pair takes portraits two by two: the folder is chosen from again, as for the first fill.
        if (!folder_.isEmpty() && (fill() == SlotFill::Pair) != dealtPairs_)
            loadFolder();
        else
            rebuildAll();
    });
    connect(ui->chkDither, &QCheckBox::toggled, this, &FourSlotDialog::rebuildAll);
    connect(ui->btnSend, &QPushButton::clicked, this, &FourSlotDialog::send);
    connect(ui->btnStop, &QPushButton::clicked, this, [this] {
        ui->btnStop->setEnabled(false);
        main_->spdBtnStopClick();
    });
    connect(ui->btnClose, &QPushButton::clicked, this, &FourSlotDialog::reject);
    ui->lblStatus->setText(QStringLiteral("写真のフォルダを選んでください"));
    showAll();
    enableControls();
}

FourSlotDialog::~FourSlotDialog() = default;

SlotFill FourSlotDialog::fill() const {
    static const SlotFill fills[] = {SlotFill::Fit, SlotFill::Crop, SlotFill::Pair, SlotFill::Blur};
    const int i = ui->cmbFill->currentIndex();
    return i >= 0 && i < 4 ? fills[i] : SlotFill::Fit;
}

void FourSlotDialog::chooseFolder() {
    const QString folder = dialogs().chooseFolder(this, msg::ChooseFolder);
    if (folder.isEmpty()) return;
    folder_ = folder;
    ui->edtFolder->setText(QDir::toNativeSeparators(folder));
    loadFolder();
}

void FourSlotDialog::offThread(const QString& status, std::function<void(Slots&)> work) {
    setWorking(true, status);
    const int generation = ++generation_;
    const QPointer<FourSlotDialog> self(this);
    Slots now{entries_, scan_, skipped_, warning_};
    QThread* thread = QThread::create([self, generation, work, now]() mutable {
        work(now);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, now] {
                if (self && self->generation_ == generation) self->take(now);
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void FourSlotDialog::take(const Slots& slots) {
    entries_ = slots.entries;
    scan_ = slots.scan;
    skipped_ = slots.skipped;
    warning_ = slots.warning;
    setWorking(false);
    showAll();
    tellReady();
    enableControls();
}

void FourSlotDialog::tellReady() {
    int sendable = 0;
    for (const FourSlotEntry& e : entries_)
        sendable += e.picture.isNull() || e.drop ? 0 : 1;
    QStringList lines;
    if (!scan_.error.isEmpty())
        lines << scan_.error;
    else if (std::all_of(entries_.begin(), entries_.end(), [](const FourSlotEntry& e) { return e.empty(); }))
        lines << QStringLiteral("このフォルダには読み込める写真がありません");
    else
        lines << QStringLiteral("%1枚を送信できます").arg(sendable);
    for (const SkippedPhoto& p : skipped_)
        lines << QStringLiteral("読み込めないため飛ばしました: %1").arg(p.error.section('\n', 0, 0));
    if (!warning_.isEmpty()) lines << warning_;
    ui->lblStatus->setText(lines.join('\n'));
}

void FourSlotDialog::loadFolder() {
    const QString folder = folder_;
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    dealtPairs_ = how == SlotFill::Pair;
    offThread(QStringLiteral("写真を読み込んでいます…"), [folder, how, dither](Slots& s) {
        const FolderChoice choice = chooseFromFolder(folder, FolderPick::Next, how == SlotFill::Pair,
                                                     QRandomGenerator::global()->generate());
        s.scan = choice.scan;
        s.warning = choice.warning;
        s.entries = prepareFourSlots(choice, how, dither, &s.skipped);
    });
}

void FourSlotDialog::rebuildAll() {
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("送信する画像を作っています…"), [how, dither](Slots& s) {
        for (FourSlotEntry& e : s.entries)
            buildFourSlotPicture(e, how, dither);
    });
}

void FourSlotDialog::rebuildSlot(int n) {
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("送信する画像を作っています…"),
              [n, how, dither](Slots& s) { buildFourSlotPicture(s.entries[size_t(n)], how, dither); });
}

void FourSlotDialog::openSlot(int n) {
    const QString path = dialogs().openFile(this, photoDialogFilter(), QString());
    if (path.isEmpty()) return;
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("写真を読み込んでいます…"), [n, path, how, dither](Slots& s) {
        FourSlotEntry& e = s.entries[size_t(n)];
        FourSlotEntry chosen = singlePhotoSlot(path);
        chosen.autoPlace = e.autoPlace;
        chosen.drop = e.drop;
        e = chosen;
        buildFourSlotPicture(e, how, dither);
    });
}

void FourSlotDialog::swapSlots(int a, int b) {
    if (working_ || sending_ || b < 0 || b > 3) return;
    std::swap(entries_[size_t(a)], entries_[size_t(b)]);
    showSlot(a);
    showSlot(b);
    enableControls();
}

void FourSlotDialog::showAll() {
    for (int n = 0; n < 4; ++n)
        showSlot(n);
}

void FourSlotDialog::showSlot(int n) {
    const FourSlotEntry& e = entries_[size_t(n)];
    const QImage& p = e.picture;
    QString note;
    if (e.empty())
        note = QStringLiteral("写真なし");
    else if (!e.error.isEmpty())
        note = e.error;
    else if (p.isNull())
        note = QStringLiteral("送信する画像を作れませんでした");
    cells_[size_t(n)]->display(n + 1, p.isNull() ? QImage() : asUnitShowsIt(p), nameOf(e), note, e.autoPlace,
                               e.drop);
}

void FourSlotDialog::setWorking(bool working, const QString& status) {
    working_ = working;
    if (!status.isEmpty()) ui->lblStatus->setText(status);
    if (working)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    enableControls();
}

void FourSlotDialog::enableControls() {
    const bool free = !working_ && !sending_;
    ui->btnFolder->setEnabled(free);
    ui->cmbFill->setEnabled(free);
    ui->chkDither->setEnabled(free);
    for (FourSlotCell* c : cells_)
        c->setChoicesEnabled(free);
    bool any = false;
    for (const FourSlotEntry& e : entries_)
        any = any || (!e.picture.isNull() && !e.drop);
    ui->btnSend->setEnabled(free && any);
    ui->btnStop->setEnabled(sending_ && ui->btnStop->isEnabled());
    ui->btnClose->setEnabled(!sending_);
}

void FourSlotDialog::send() {
    QList<PhotoSetItem> items;
    for (int n = 0; n < 4; ++n)
        if (!entries_[size_t(n)].drop && !entries_[size_t(n)].picture.isNull())
            items << photoSetItem(n + 1, entries_[size_t(n)].picture);
    if (items.isEmpty()) return;
    ui->barSend->setValue(0);
    sending_ = true;
    enableControls();
    if (!main_->startPhotoSet(items, this)) {
        sending_ = false;
        enableControls();
        return;
    }
    ui->btnStop->setEnabled(true);
    ui->lblStatus->setText(photoSetProgressText(items.first().slot, 1, int(items.size()), 0));
}

void FourSlotDialog::setProgress(int percent, const QString& text) {
    ui->barSend->setValue(percent);
    ui->lblStatus->setText(text);
}

void FourSlotDialog::setEnded(const PhotoSetOutcome& outcome) {
    sending_ = false;
    ui->btnStop->setEnabled(false);
    QStringList stored, shown, skipped;
    for (int s : outcome.stored) {
        stored << QString::number(s);
        for (const FolderPhoto& p : entries_[size_t(s - 1)].photos.photos)
            shown << p.path;
    }
    for (const SkippedPhoto& p : skipped_)
        skipped << p.path;
    QString status = stored.isEmpty()
                         ? QStringLiteral("保存したスロットはありません")
                         : QStringLiteral("保存したスロット: %1").arg(stored.join(QStringLiteral(", ")));
    // What the unit now holds counts as shown, so that the next opening offers the folder's next photos.
    QString error;
    if (!scan_.folder.isEmpty() && !rememberShown(scan_, shown, skipped, &error)) status += '\n' + error;
    ui->lblStatus->setText(status);
    enableControls();
}

void FourSlotDialog::reject() {
    // The set runs on the main window's worker: the dialog stays until it has ended.
    if (sending_) return;
    QDialog::reject();
}

void FourSlotDialog::closeEvent(QCloseEvent* e) {
    if (sending_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

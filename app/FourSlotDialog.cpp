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
#include <QThread>

namespace {

QString nameOf(const FourSlotEntry& e) {
    if (e.empty()) return QStringLiteral("（写真なし）");
    QString name = QFileInfo(e.path).fileName();
    if (!e.second.isEmpty()) name += QStringLiteral(" + ") + QFileInfo(e.second).fileName();
    return name;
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
            enableControls();
        });
    }
    connect(ui->btnFolder, &QPushButton::clicked, this, &FourSlotDialog::chooseFolder);
    connect(ui->cmbFill, &QComboBox::currentIndexChanged, this, [this] {
        // Pair takes two photos a slot: the folder is dealt again.
        const bool pairs = fill() == SlotFill::Pair;
        const bool dealtPairs = std::any_of(entries_.begin(), entries_.end(),
                                            [](const FourSlotEntry& e) { return !e.second.isEmpty(); });
        if (!folder_.isEmpty() && pairs != dealtPairs)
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
    Slots now{entries_, pictures_};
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
    pictures_ = slots.pictures;
    setWorking(false);
    showAll();
    int sendable = 0;
    for (int n = 0; n < 4; ++n)
        sendable += pictures_[size_t(n)].isNull() || entries_[size_t(n)].drop ? 0 : 1;
    const bool any =
        std::any_of(entries_.begin(), entries_.end(), [](const FourSlotEntry& e) { return !e.empty(); });
    ui->lblStatus->setText(!any ? QStringLiteral("このフォルダには読み込める写真がありません")
                                : QStringLiteral("%1枚を送信できます").arg(sendable));
    enableControls();
}

void FourSlotDialog::loadFolder() {
    const QString folder = folder_;
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("写真を読み込んでいます…"), [folder, how, dither](Slots& s) {
        const bool pairs = how == SlotFill::Pair;
        s.entries = dealFourSlots(fourSlotCandidates(folder, pairs), pairs);
        for (size_t n = 0; n < 4; ++n) {
            if (!s.entries[n].empty())
                s.entries[n] = loadFourSlotEntry(s.entries[n].path, s.entries[n].second);
            s.pictures[n] = fourSlotPicture(s.entries[n], how, dither);
        }
    });
}

void FourSlotDialog::rebuildAll() {
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("送信する画像を作っています…"), [how, dither](Slots& s) {
        for (size_t n = 0; n < 4; ++n)
            s.pictures[n] = fourSlotPicture(s.entries[n], how, dither);
    });
}

void FourSlotDialog::rebuildSlot(int n) {
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("送信する画像を作っています…"), [n, how, dither](Slots& s) {
        s.pictures[size_t(n)] = fourSlotPicture(s.entries[size_t(n)], how, dither);
    });
}

void FourSlotDialog::openSlot(int n) {
    const QString path = dialogs().openFile(this, photoDialogFilter(), QString());
    if (path.isEmpty()) return;
    const SlotFill how = fill();
    const bool dither = ui->chkDither->isChecked();
    offThread(QStringLiteral("写真を読み込んでいます…"), [n, path, how, dither](Slots& s) {
        FourSlotEntry& e = s.entries[size_t(n)];
        const FourSlotEntry before = e;
        // With pair the chosen photo takes the first half; the second stays.
        e = loadFourSlotEntry(path, how == SlotFill::Pair ? before.second : QString());
        e.autoPlace = before.autoPlace;
        e.drop = before.drop;
        s.pictures[size_t(n)] = fourSlotPicture(e, how, dither);
    });
}

void FourSlotDialog::swapSlots(int a, int b) {
    if (working_ || sending_ || b < 0 || b > 3) return;
    swapFourSlots(entries_, a, b);
    std::swap(pictures_[size_t(a)], pictures_[size_t(b)]);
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
    const QImage& p = pictures_[size_t(n)];
    QString note;
    if (e.empty())
        note = QStringLiteral("写真なし");
    else if (!e.error.isEmpty())
        note = e.error;
    else if (p.isNull() && fill() == SlotFill::Pair && e.second.isEmpty())
        note = QStringLiteral("2枚目の写真がありません");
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
        c->setEnabled(free);
    bool any = false;
    for (int n = 0; n < 4; ++n)
        any = any || (!pictures_[size_t(n)].isNull() && !entries_[size_t(n)].drop);
    ui->btnSend->setEnabled(free && any);
    ui->btnStop->setEnabled(sending_ && ui->btnStop->isEnabled());
    ui->btnClose->setEnabled(!sending_);
}

void FourSlotDialog::send() {
    QList<PhotoSetItem> items;
    for (int n = 0; n < 4; ++n)
        if (!entries_[size_t(n)].drop && !pictures_[size_t(n)].isNull())
            items << photoSetItem(n + 1, pictures_[size_t(n)]);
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
    QStringList stored;
    for (int s : outcome.stored)
        stored << QString::number(s);
    ui->lblStatus->setText(
        stored.isEmpty() ? QStringLiteral("保存したスロットはありません")
                         : QStringLiteral("保存したスロット: %1").arg(stored.join(QStringLiteral(", "))));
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

#pragma once
// ファイル → フォルダから4枚…: four photos from a folder shown as the four slots will get them, each to be
// swapped, placed again, chosen again or left out, then downloaded together with one progress and one stop.
// Reading the photos and finding their faces run on a thread of their own: the dialog never freezes.

#include "FourSlots.h"
#include "ThDL.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>

namespace Ui {
class FourSlotDialog;
}
class FourSlotCell;
class FourSlotDialogTesting;
class TfrmMain;

class FourSlotDialog : public QDialog, public PhotoSetView {
    Q_OBJECT
public:
    FourSlotDialog(TfrmMain* main, bool dither);
    ~FourSlotDialog() override;

    std::unique_ptr<Ui::FourSlotDialog> ui;

    FourSlotCell* cell(int n) const { return cells_[size_t(n)]; }
    /// The controls as the tests reach them (FourSlotDialogTesting.h).
    FourSlotDialogTesting testing() const;
    /// What slot n (0..3) gets, and the picture it is sent (null: nothing to send).
    const FourSlotEntry& entry(int n) const { return entries_[size_t(n)]; }
    const QImage& picture(int n) const { return entries_[size_t(n)].picture; }
    /// Photos are being read or pictures built.
    bool working() const { return working_; }
    bool sending() const { return sending_; }
    SlotFill fill() const;

    void setProgress(int percent, const QString& text) override;
    void setEnded(const PhotoSetOutcome& outcome) override;

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void chooseFolder();
    void loadFolder();
    void rebuildAll();
    void rebuildSlot(int n);
    void openSlot(int n);
    void swapSlots(int a, int b);
    void send();
    void showAll();
    void showSlot(int n);
    void setWorking(bool working, const QString& status = {});
    void enableControls();
    struct Slots {
        FourSlotEntries entries;
        FolderScan scan; ///< the folder's photos, for what was shown
        std::vector<SkippedPhoto> skipped;
        QString warning;
    };
    /// Runs work on what the slots get now, off this thread, and takes its answer back here unless the
    /// dialog has gone.
    void offThread(const QString& status, std::function<void(Slots&)> work);
    void take(const Slots& slots);
    /// The status line once the photos are ready: how many go out, what was skipped.
    void tellReady();

    TfrmMain* main_;
    std::array<FourSlotCell*, 4> cells_{};
    FourSlotEntries entries_;
    FolderScan scan_;
    std::vector<SkippedPhoto> skipped_;
    QString warning_;
    QString folder_;
    int generation_ = 0;
    bool working_ = false;
    bool sending_ = false;
    bool dealtPairs_ = false; ///< the slots were chosen for pair
};

#pragma once
// The four-slot dialog as the tests reach it: its controls by what they are for, without the generated forms,
// which stay inside this library; `dialog.testing()` gives it. A test that needs another control adds one
// accessor here (and its line in FourSlotDialogTesting.cpp).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

class FourSlotDialog;

class FourSlotDialogTesting {
public:
    QPushButton* folderButton() const; ///< フォルダ…
    QComboBox* fillBox() const;
    QPushButton* sendButton() const; ///< 送信
    QPushButton* stopButton() const; ///< 中断
    QPushButton* closeButton() const;
    QLabel* status() const;
    QProgressBar* sendBar() const;

    // Slot n (0..3) of the dialog.
    QToolButton* moveRightButton(int n) const; ///< →: swap with the next slot
    QCheckBox* dropBox(int n) const;           ///< 送らない
    QLabel* preview(int n) const;              ///< the picture as it will be sent
    QLabel* name(int n) const;                 ///< the photo's name and what becomes of the slot

private:
    friend class FourSlotDialog; // FourSlotDialog::testing() makes the face
    explicit FourSlotDialogTesting(const FourSlotDialog& dialog);
    const FourSlotDialog& d_;
};

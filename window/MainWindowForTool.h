#pragma once
// What the development tool window reaches of the main window, and nothing more: the picture holder `Image1`
// (the part writers load their pictures there and send what it shows), `TargetSlot` (the bulk write's demo
// picture goes to slot 5), the hidden trace memo `Memo1` and the controls `EnableMainControls` switches.
// The main window (`TfrmMain`) implements it; start-up hands it to the tool window.

class QImage;
class QMenu;
class QPlainTextEdit;
class QToolButton;

class MainWindowForTool {
public:
    /// The menus and buttons a tool transfer switches off and on again.
    struct TransferControls {
        QMenu* mnuFile = nullptr;
        QMenu* mnuTool = nullptr;
        QMenu* mnuImgSet = nullptr;
        QToolButton* spdBtnOpen = nullptr;
        QToolButton* spdBtnDL = nullptr;
        QToolButton* spdBtnDel = nullptr;
        QToolButton* spdBtnFrame = nullptr;
        QToolButton* spdBtnStop = nullptr;
    };
    virtual TransferControls transferControls() const = 0;

    /// Image1's picture, at its own size.
    virtual QImage image1Picture() const = 0;
    /// Puts picture into Image1 at its own size, shows Image1 and repaints it.
    virtual void showInImage1(const QImage& picture) = 0;
    /// The slot number the next photo download sends to ("D%d").
    virtual void setTargetSlot(int slot) = 0;
    /// The hidden trace memo Memo1.
    virtual QPlainTextEdit* traceMemo() const = 0;

protected:
    ~MainWindowForTool() = default; // never deleted through this face
};

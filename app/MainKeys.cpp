// The main window by the keyboard: every button's shortcut is named in its tooltip, and the four slots are
// reached with Tab and chosen with Space or Enter (or Alt+1 to Alt+4) as a click chooses them.
#include "Main.h"
#include "ui_Main.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

namespace {

// The slot pictures take the keys a button takes, and show that they have the focus.
class SlotKeys : public QObject {
public:
    explicit SlotKeys(TfrmMain* window) : QObject(window), w_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Only these two: the window may be half destroyed when other events pass.
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::Paint) return false;
        const int n = w_->slotOfPicture(watched);
        if (n < 0) return false;
        auto* picture = static_cast<QLabel*>(watched);
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->modifiers() != Qt::NoModifier && k->modifiers() != Qt::KeypadModifier) return false;
            if (k->key() != Qt::Key_Space && k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
                return false;
            if (!k->isAutoRepeat()) w_->SelectSlot(n);
            return true;
        }
        if (e->type() == QEvent::Paint && picture->hasFocus()) {
            // The picture first, then the focus frame over it.
            static_cast<QObject*>(picture)->event(e);
            QPainter p(picture);
            p.setPen(QPen(picture->palette().color(QPalette::Highlight), 2, Qt::DotLine));
            p.drawRect(picture->rect().adjusted(1, 1, -1, -1));
            return true;
        }
        return false;
    }

private:
    TfrmMain* w_;
};

} // namespace

int TfrmMain::slotOfPicture(const QObject* picture) const {
    for (int n = 0; n < 4; ++n)
        if (picture == slotPicture(n, false) || picture == slotPicture(n, true)) return n;
    return -1;
}

void TfrmMain::setUpKeys() {
    // Shortcuts of the buttons; 開く shares its key with the menu's 開く(&O).
    const std::pair<QToolButton*, QKeySequence> keys[] = {
        {ui->spdBtnOpen, QKeySequence()},
        {ui->spdBtnFrame, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {ui->spdBtnDL, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {ui->spdBtnStop, QKeySequence(Qt::Key_Escape)},
        {ui->spdBtnGetInfo, QKeySequence(Qt::Key_F5)},
        {ui->spdBtnDel, QKeySequence(QKeySequence::Delete)},
        {ui->spdBtnUpload, QKeySequence(Qt::CTRL | Qt::Key_U)},
    };
    for (const auto& [button, key] : keys) {
        if (!key.isEmpty()) button->setShortcut(key);
        const QKeySequence named = key.isEmpty() ? ui->mnuOpen->shortcut() : key;
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(button->toolTip(), named.toString(QKeySequence::NativeText)));
    }

    auto* slotKeys = new SlotKeys(this);
    QWidget* previous = ui->spdBtnGetInfo;
    for (int n = 0; n < 4; ++n) {
        const QKeySequence key(Qt::ALT | Qt::Key(Qt::Key_1 + n));
        for (bool photo : {false, true}) {
            QLabel* picture = slotPicture(n, photo);
            picture->setFocusPolicy(Qt::TabFocus);
            picture->installEventFilter(slotKeys);
            picture->setToolTip(
                QStringLiteral("スロット%1 (%2)").arg(n + 1).arg(key.toString(QKeySequence::NativeText)));
            setTabOrder(previous, picture);
            previous = picture;
        }
        // As a click on the slot: only where the slot picture takes clicks now.
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, n] {
            QLabel* picture = slotPicture(n, !slotPicture(n, true)->isHidden());
            if (!picture->isEnabled()) return;
            picture->setFocus(Qt::ShortcutFocusReason);
            SelectSlot(n);
        });
    }
    setTabOrder(previous, ui->spdBtnDel);
}

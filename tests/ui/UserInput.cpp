#include "UserInput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace userinput {
namespace {
constexpr int kPopupWaitMs = 3000;
constexpr int kPollMs = 10;
constexpr int kDialogGiveUpMs = 5000;
constexpr int kReturnAgainMs = 300;

bool fail(const QString& why) {
    qWarning("user input: %s", qPrintable(why));
    return false;
}

QString describe(const QWidget* w) {
    return w ? QStringLiteral("%1 \"%2\"").arg(w->metaObject()->className(), w->objectName())
             : QStringLiteral("nothing");
}

// The widget a user can reach at pos: shown, enabled, and on top there.
bool reachable(QWidget* w, QPoint pos) {
    if (!w->isVisible()) return fail(describe(w) + " is not shown");
    if (!w->isEnabled()) return fail(describe(w) + " is disabled");
    if (!w->rect().contains(pos)) return fail(describe(w) + " has no such point");
    QWidget* hit = QApplication::widgetAt(w->mapToGlobal(pos));
    if (hit != w && !w->isAncestorOf(hit)) return fail(describe(w) + " is covered by " + describe(hit));
    return true;
}
} // namespace

bool click(QWidget* w, QPoint pos) {
    if (pos.isNull()) pos = w->rect().center();
    if (!reachable(w, pos)) return false;
    QCursor::setPos(w->mapToGlobal(pos));
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

bool press(QWidget* w, QPoint pos) {
    if (pos.isNull()) pos = w->rect().center();
    if (!reachable(w, pos)) return false;
    QCursor::setPos(w->mapToGlobal(pos));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos);
    return true;
}

bool drag(QWidget* w, QPoint from, QPoint to, int steps) {
    if (!reachable(w, from)) return false;
    QCursor::setPos(w->mapToGlobal(from));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QCursor::setPos(w->mapToGlobal(p));
        QTest::mouseMove(w, p);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

bool hover(QWidget* w, QPoint pos) {
    if (!reachable(w, pos)) return false;
    QCursor::setPos(w->mapToGlobal(pos));
    QTest::mouseMove(w, pos);
    return true;
}

bool wheel(QWidget* w, QPoint pos, int notches) {
    if (!reachable(w, pos)) return false;
    QCursor::setPos(w->mapToGlobal(pos));
    QWheelEvent event(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    return true;
}

bool activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return fail(describe(window) + " did not become active");
    return true;
}

void key(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

bool openMenu(QMenuBar* bar, QMenu* menu) {
    const QRect title = bar->actionGeometry(menu->menuAction());
    if (title.isEmpty()) return fail(describe(menu) + " has no title in the menu bar");
    if (!click(bar, title.center())) return false;
    if (!QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, kPopupWaitMs))
        return fail(describe(menu) + " did not pop up");
    return true;
}

bool pickItem(QMenu* menu, QAction* item) {
    const QRect at = menu->actionGeometry(item);
    if (at.isEmpty() || !item->isVisible())
        return fail("\"" + item->text() + "\" is not in " + describe(menu));
    if (!item->isEnabled()) return fail("\"" + item->text() + "\" is disabled");
    if (!click(menu, at.center())) return false;
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }, kPopupWaitMs))
        return fail(describe(menu) + " stayed open after \"" + item->text() + "\"");
    return true;
}

bool chooseMenuItem(QMenuBar* bar, QMenu* menu, QAction* item) {
    return openMenu(bar, menu) && pickItem(menu, item);
}

DialogAnswerer::DialogAnswerer() {
    timer_.setInterval(kPollMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

DialogAnswerer::~DialogAnswerer() = default;

QStringList DialogAnswerer::texts() const {
    QStringList out;
    for (const SeenBox& b : boxes)
        out << b.text;
    return out;
}

void DialogAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window is answered once (the next one may come to the same address, so the object itself is marked),
    // and only once it is on the screen, where the user sees it.
    if (!modal || !modal->isVisible() || modal->property("answered").toBool()) return;
    if (!modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        modal->setProperty("answered", true);
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        boxes << seen;
        if (onBox) onBox(seen);
        QAbstractButton* button = answers.isEmpty() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                    : box->button(answers.takeFirst());
        if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
        if (button) click(button);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        answerFileDialog(dialog);
    }
}

void DialogAnswerer::answerFileDialog(QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!dialog->property("typed").isValid()) {
        dialogTitles << dialog->windowTitle();
        dialogFolders << dialog->directory().absolutePath();
        dialogFilters << dialog->nameFilters();
        if (auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox"))
            if (!buttons->buttons().isEmpty()) dialogButtons << buttons->buttons().first()->text();
        const QString path = paths.isEmpty() ? QString() : paths.takeFirst();
        if (path.isEmpty() || !name) {
            dialog->setProperty("answered", true);
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        click(name);
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, path);
        dialog->setProperty("typed", path);
        typedAt_.start();
        returns_ = 0;
    } else if (typedAt_.hasExpired(kDialogGiveUpMs)) {
        // Never hang the run on a dialog that would not take the path: the row fails on what did not happen.
        qWarning("user input: the dialog \"%s\" did not take the path \"%s\"",
                 qPrintable(dialog->windowTitle()), qPrintable(dialog->property("typed").toString()));
        dialog->setProperty("answered", true);
        dialog->reject();
        return;
    }
    // The name box's completion list may be open and take the Return for itself: close it first, as a user
    // who sees it would, and accept again on each look until the dialog has gone.
    if (QCompleter* c = name->completer(); c && c->popup() && c->popup()->isVisible()) {
        QTest::keyClick(c->popup(), Qt::Key_Escape);
        return;
    }
    if (typedAt_.elapsed() < returns_ * kReturnAgainMs) return;
    // The dialog may have changed the name box meanwhile (its completion, its folder view filling in): type
    // the path again, as a user would who sees it wrong, and never answer with anything else in the box.
    const QString path = dialog->property("typed").toString();
    if (name->text() != path) {
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, path);
        return;
    }
    // Return first, as most users do; the dialog's own accept button if it is still open after that.
    if (returns_++ == 0) {
        QTest::keyClick(name, Qt::Key_Return);
        return;
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    if (buttons && !buttons->buttons().isEmpty() && buttons->buttons().first()->isEnabled())
        click(buttons->buttons().first());
    else
        QTest::keyClick(name, Qt::Key_Return);
}

} // namespace userinput

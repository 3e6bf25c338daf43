#pragma once
// Input as a user makes it, for the user-level tests: clicks that land only where the widget can be seen and
// used, menus opened from the menu bar and items picked from the popup that actually appears, message boxes
// and file or folder dialogs answered through their own buttons and edit boxes, drags with the mouse.
// Each returns false (and says why on the test log) when a user could not have done it.

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QFileDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace userinput {

/// Clicks `w` at `pos` (its centre when null) with the left button. The widget must be visible, enabled and
/// the one the pointer would hit there: a covered or disabled widget fails as it fails the user.
bool click(QWidget* w, QPoint pos = QPoint());
/// Presses a mouse button on `w` at `pos` and releases it (for widgets that act on the press).
bool press(QWidget* w, QPoint pos = QPoint());
/// Drags with the left button from `from` to `to` (in `w`'s coordinates) in `steps` moves; the system pointer
/// follows, as it does under a real hand.
bool drag(QWidget* w, QPoint from, QPoint to, int steps = 8);
/// Moves the pointer onto `w` at `pos` and leaves it there (for tooltips and hover).
bool hover(QWidget* w, QPoint pos);
/// Turns the mouse wheel over `w` at `pos` by `notches` (positive: away from the user).
bool wheel(QWidget* w, QPoint pos, int notches);
/// Brings a window to the front and waits until it is the active one, as a click on its title bar does.
bool activate(QWidget* window);
/// A key (with modifiers) on the focused widget of `window`; shortcuts and mnemonics take it as from a
/// keyboard.
void key(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

/// Clicks the menu's title in the menu bar and waits for that menu to pop up.
bool openMenu(QMenuBar* bar, QMenu* menu);
/// Picks `item` in the popup that is open, by its place in the popup, and waits for the popup to close.
bool pickItem(QMenu* menu, QAction* item);
/// Both: the way a user chooses a menu item.
bool chooseMenuItem(QMenuBar* bar, QMenu* menu, QAction* item);

/// What a message box showed.
struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; ///< the buttons' texts, as shown
};

/// Answers the modal windows as they appear: message boxes by clicking one of their buttons (in the order
/// queued; the default button when the queue is empty), file and folder dialogs by typing a path into their
/// name box and pressing Return (an empty path cancels with Escape). Records what it saw.
class DialogAnswerer {
public:
    DialogAnswerer();
    ~DialogAnswerer();

    QList<QMessageBox::StandardButton> answers;
    QStringList paths;
    QList<SeenBox> boxes;
    QStringList dialogTitles;         ///< file and folder dialogs, in order
    QStringList dialogButtons;        ///< the accept button's text of each file or folder dialog
    QStringList dialogFolders;        ///< the folder each file or folder dialog opened in
    QList<QStringList> dialogFilters; ///< the name filters each file or folder dialog offered
    /// Runs while each box is open, before it is answered (to look at what the unit holds at that moment).
    std::function<void(const SeenBox&)> onBox;

    QStringList texts() const;

private:
    void poll();
    void answerFileDialog(QFileDialog* dialog);
    QTimer timer_;
    QElapsedTimer typedAt_;
    int returns_ = 0;
};

} // namespace userinput

#pragma once
// The one seam for modal message boxes and the file, folder and colour dialogs, so tests can answer
// them and record what the user would have seen.

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, YesNo, RetryCancel };
enum class MsgAnswer { Ok, Yes, No, Retry, Cancel };

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    virtual MsgAnswer message(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                              MsgButtons buttons) = 0;
    /// Empty when cancelled. filter uses the "Name (*.ext)|*.ext|..." form of the program's dialogs.
    virtual QString openFile(QWidget* parent, const QString& filter, const QString& defaultExt) = 0;
    /// Empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const QString& title) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
};

/// The dialogs in use: Qt's own unless a test installed another.
DialogSeam& dialogs();
/// Installs d (not owned); null restores Qt's dialogs.
void setDialogs(DialogSeam* d);

/// Shorthands used by the windows: caption "Kestrova".
MsgAnswer showMessage(QWidget* parent, const QString& text, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok);

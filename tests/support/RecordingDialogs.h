#pragma once
// A dialog seam for tests: records every box (caption, icon, text) and answers from a queue.

#include "Dialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

struct RecordedBox {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
};

class RecordingDialogs : public DialogSeam {
public:
    RecordingDialogs() { setDialogs(this); }
    ~RecordingDialogs() override { setDialogs(nullptr); }

    QList<RecordedBox> boxes;
    QList<MsgAnswer> answers;   ///< taken in order; Ok / Yes / Cancel when empty
    QStringList files, folders; ///< answers of the file and folder dialogs (empty string = cancel)
    QList<QColor> colors;       ///< answers of the colour dialog (invalid = cancel)
    std::function<void(const RecordedBox&)> onBox; ///< runs while the box is "open"

    QStringList texts() const;
    void clear() { boxes.clear(); }

    MsgAnswer message(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override;
    QString openFile(QWidget* parent, const QString& filter, const QString& defaultExt) override;
    QString chooseFolder(QWidget* parent, const QString& title) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;

    QString lastFilter, lastFolderTitle;
};

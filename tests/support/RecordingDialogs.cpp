#include "RecordingDialogs.h"

QStringList RecordingDialogs::texts() const {
    QStringList t;
    for (const RecordedBox& b : boxes)
        t << b.text;
    return t;
}

MsgAnswer RecordingDialogs::message(QWidget*, const QString& caption, const QString& text, MsgIcon icon,
                                    MsgButtons buttons) {
    boxes.append({caption, text, icon, buttons});
    if (onBox) onBox(boxes.last());
    if (!answers.isEmpty()) return answers.takeFirst();
    switch (buttons) {
    case MsgButtons::YesNo:
        return MsgAnswer::Yes;
    case MsgButtons::RetryCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return MsgAnswer::Ok;
}

QString RecordingDialogs::openFile(QWidget*, const QString& filter, const QString&) {
    lastFilter = filter;
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString RecordingDialogs::chooseFolder(QWidget*, const QString& title) {
    lastFolderTitle = title;
    return folders.isEmpty() ? QString() : folders.takeFirst();
}

std::optional<QColor> RecordingDialogs::chooseColor(QWidget*, const QColor&) {
    if (colors.isEmpty()) return std::nullopt;
    const QColor c = colors.takeFirst();
    if (!c.isValid()) return std::nullopt;
    return c;
}

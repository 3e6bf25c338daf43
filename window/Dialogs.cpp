#include "Dialogs.h"

#include "CloseGuard.h"
#include "UserSettings.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QMessageBox::Icon toQt(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// "JPEGファイル (*.jpg)|*.jpg|..." -> "JPEGファイル (*.jpg);;..."
QString toQtFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out.join(";;");
}

class QtDialogs : public DialogSeam {
public:
    MsgAnswer message(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                      MsgButtons buttons) override {
        QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, parent);
        switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::RetryCancel:
            box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
            break;
        }
        // A modal box runs events: a close that arrives meanwhile waits until the box is answered.
        CloseGuard guard;
        switch (box.exec()) {
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        case QMessageBox::Retry:
            return MsgAnswer::Retry;
        case QMessageBox::Cancel:
            return MsgAnswer::Cancel;
        default:
            return MsgAnswer::Ok;
        }
    }
    QString openFile(QWidget* parent, const QString& filter, const QString& defaultExt) override {
        CloseGuard guard;
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(toQtFilter(filter));
        dialog.setDefaultSuffix(defaultExt);
        // Each kind of file (told apart by its filter) opens where the last one was taken from.
        const QString kept = QStringLiteral("open ") + filter;
        dialog.setDirectory(lastFolder(kept, QDir::currentPath()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        rememberFolder(kept, dialog.selectedFiles().first());
        return dialog.selectedFiles().first();
    }
    QString chooseFolder(QWidget* parent, const QString& title) override {
        CloseGuard guard;
        // The desktop the first time, then the folder chosen last with this dialog.
        QFileDialog dialog(parent, title, lastFolder(title, desktopOrHome()));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // An edit box for typing a path: Qt's own dialog always has one.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        rememberFolder(title, dialog.selectedFiles().first());
        return dialog.selectedFiles().first();
    }
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override {
        CloseGuard guard;
        const QColor c = QColorDialog::getColor(initial, parent);
        if (!c.isValid()) return std::nullopt;
        return c;
    }
};

DialogSeam* installed = nullptr;

} // namespace

DialogSeam& dialogs() {
    static QtDialogs qtDialogs;
    return installed ? *installed : qtDialogs;
}

void setDialogs(DialogSeam* d) {
    installed = d;
}

MsgAnswer showMessage(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons) {
    return dialogs().message(parent, QStringLiteral("Kestrova"), text, icon, buttons);
}

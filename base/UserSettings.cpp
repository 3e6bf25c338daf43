#include "UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kFolders = QStringLiteral("folders/");
}

std::unique_ptr<QSettings> userSettings() {
    // Named here, not from the application's name, so that every front end and test reads the same file.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kestrova"),
                                       QStringLiteral("kestrova"));
}

QString desktopOrHome() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString lastFolder(const QString& dialog, const QString& fallback) {
    const QString kept = userSettings()->value(kFolders + dialog).toString();
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : fallback;
}

void rememberFolder(const QString& dialog, const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    userSettings()->setValue(kFolders + dialog, folder);
}

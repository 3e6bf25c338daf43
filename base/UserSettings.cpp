#include "UserSettings.h"

#include "InputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kFolders = QStringLiteral("folders/");
}

namespace {
const QString kOrganisation = QStringLiteral("Kestrova");
const QString kApplication = QStringLiteral("kestrova");

// The files QSettings reads for the user: the program's and the organisation's. Where they lie is QSettings'
// to say (tests move it with setPath); a probe under a name no one uses tells it without opening ours.
QStringList userSettingsFiles() {
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope,
                          QStringLiteral(".kestrova-probe-%1").arg(QCoreApplication::applicationPid()),
                          kApplication);
    const QDir base = QFileInfo(QFileInfo(probe.fileName()).path()).path();
    return {base.filePath(kOrganisation + QStringLiteral("/") + kApplication + QStringLiteral(".ini")),
            base.filePath(kOrganisation + QStringLiteral(".ini"))};
}
} // namespace

QString userSettingsRefusal() {
    for (const QString& path : userSettingsFiles()) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue;
        if (info.isFile()) continue; // a regular file, or a link to one (the owner's own, in their folder)
        const QString kind = info.exists() ? nonRegularKind(path) : QStringLiteral("行き先のないリンク");
        return QStringLiteral("設定ファイル「%1」は%2で、通常のファイルではないため使いません。"
                              "設定は保存されません")
            .arg(QDir::toNativeSeparators(path), kind.isEmpty() ? QStringLiteral("特殊なファイル") : kind);
    }
    return {};
}

std::unique_ptr<QSettings> userSettings() {
    // A file that is not a regular one is never opened: nothing read, nothing kept. The settings then name
    // a file under the program's own file, a place that can neither be read nor created (not even a folder
    // for it), so QSettings finds nothing there and keeps nothing anywhere.
    if (!userSettingsRefusal().isEmpty()) {
        const QString program = QCoreApplication::applicationFilePath();
        return std::make_unique<QSettings>((program.isEmpty() ? QStringLiteral("/proc/self/exe") : program) +
                                               QStringLiteral("/kestrova.ini"),
                                           QSettings::IniFormat);
    }
    // Named here, not from the application's name, so that every front end and test reads the same file.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation,
                                       kApplication);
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

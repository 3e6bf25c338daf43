#include "ArchiveNotice.h"

#include "ArchiveAge.h"
#include "HistoryArchive.h"
#include "JobsConfig.h"
#include "UserSettings.h"

#include <QFileInfo>

namespace {
constexpr qint64 kDefaultMaxAgeMs = 2 * 86400000LL;
// The key under which the history window keeps its folder dialog's last folder.
const QString kHistoryFolderDialog = QStringLiteral("history open folder");
} // namespace

QString staleArchiveNotice() {
    JobsConfig config;
    QString error;
    readJobsConfig(&config, &error);
    QString folder = config.archiveFolder;
    if (folder.isEmpty()) folder = lastFolder(kHistoryFolderDialog, QString());
    // Only a folder that is an archive: the history window also opens export folders.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !archiveHasDatabase(folder)) return {};
    const qint64 maxAge = config.maxAge.isEmpty() ? kDefaultMaxAgeMs : parseAge(config.maxAge);
    return archiveStaleLine(folder, archiveAge(folder), historyClockNow(),
                            maxAge < 0 ? kDefaultMaxAgeMs : maxAge);
}

QString ownersArchive(QString* problem) {
    JobsConfig config;
    readJobsConfig(&config, problem);
    // A file with a line it cannot read names no archive, even where an earlier line did.
    return problem->isEmpty() ? config.archiveFolder : QString();
}

#include "ArchiveFolder.h"

#include "ArchiveDatabase.h"
#include "FileCommit.h"
#include "HistoryArchive.h"
#include "InputFile.h"
#include "SystemReason.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCurrent = QStringLiteral(".current");
const QRegularExpression kGeneration(QStringLiteral("^\\.generation-(\\d{1,18})/?$"));
// What merges of earlier versions left when they were killed: a new link, a half-made name link, a
// QSaveFile's temporary file, QLockFile's second lock.
const QRegularExpression
    kOldLeftover(QStringLiteral("^(\\.current\\.new|.+\\.kestrova-link|(hourly|daily|monthly)\\.csv\\.[A-Za-"
                                "z0-9]{6}|\\.kestrova-archive\\.lock\\.rmlock)$"));

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The entry's own type (a link is not followed); 0 when there is none.
mode_t entryType(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

QString linkTarget(const QString& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(native(path).constData(), buffer, sizeof buffer);
    return n > 0 && size_t(n) < sizeof buffer ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

qint64 generationNumber(const QString& name) {
    const QRegularExpressionMatch m = kGeneration.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QStringList allEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// An entry of the earlier layout. A folder (a generation, a copied .current) loses only what that layout put
// in it (the three files, a killed merge's leftovers) and goes only when nothing else is left: a file we did
// not write there stays, and the folder with it (added to kept).
bool removeLegacyEntry(const QString& path, FileFailure* failure, QStringList* kept) {
    bool ok = true;
    if (entryType(path) == S_IFDIR)
        for (const QString& name : allEntries(path)) {
            bool ours = kOldLeftover.match(name).hasMatch();
            for (int k = 0; k < HistoryKindCount; ++k)
                ours = ours || name == archiveFileName(HistoryKind(k));
            if (ours && entryType(QDir(path).filePath(name)) != S_IFDIR)
                ok = removePath(QDir(path).filePath(name), failure) && ok;
        }
    if (ok && entryType(path) == S_IFDIR && !allEntries(path).isEmpty()) {
        kept->append(path);
        return true;
    }
    return removePath(path, failure) && ok;
}

} // namespace

QString archiveSetFolder(const QString& folder) {
    const QString current = QDir(folder).filePath(kCurrent);
    if (entryType(current) != S_IFLNK) return folder;
    const QString target = linkTarget(current);
    // Only a generation of this folder, as earlier versions wrote the link (a slash after it is the same).
    if (generationNumber(target) < 0) return folder;
    const QString set = QDir(folder).filePath(target.endsWith(QLatin1Char('/')) ? target.chopped(1) : target);
    return entryType(set) == S_IFDIR ? set : folder;
}

bool makeArchiveFolder(const QString& folder, QString* error) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    QString prefix;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        prefix += part.isEmpty() && prefix.isEmpty() ? QString() : QLatin1Char('/') + part;
        if (prefix.isEmpty() || entryType(prefix) != 0) continue;
        FileFailure failure;
        if (!makeFolder(prefix, &failure) && failure.error != EEXIST) {
            *error = QStringLiteral("アーカイブのフォルダ「%1」を作成できませんでした（%2）")
                         .arg(QDir::toNativeSeparators(prefix), systemReason(failure.error));
            return false;
        }
    }
    if (!QFileInfo(path).isDir()) {
        *error = QStringLiteral("アーカイブのフォルダ「%1」を作成できませんでした（%2）")
                     .arg(QDir::toNativeSeparators(path), systemReason(ENOTDIR));
        return false;
    }
    return true;
}

QString archiveNamesProblem(const QString& folder) {
    QStringList names{ArchiveDatabase::fileName()};
    for (int k = 0; k < HistoryKindCount; ++k)
        names.append(archiveFileName(HistoryKind(k)));
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        const mode_t type = entryType(path);
        // The database is one regular file: a link could lead its writes anywhere.
        if (type == 0 || type == S_IFREG || (type == S_IFLNK && name != names.first())) continue;
        return QStringLiteral(
                   "ファイル「%1」は通常のファイルではないため、読み込みも置き換えもしません（%2）")
            .arg(QDir::toNativeSeparators(path),
                 type == S_IFLNK ? QStringLiteral("シンボリックリンク") : nonRegularKind(path));
    }
    return {};
}

QList<LegacyArchiveFile> legacyArchiveFiles(const QString& folder, bool plainFiles) {
    QList<LegacyArchiveFile> files;
    const auto addSet = [&](const QString& set, qint64 order) {
        for (int k = 0; k < HistoryKindCount; ++k) {
            const QString path =
                QDir(folder).filePath(set + QLatin1Char('/') + archiveFileName(HistoryKind(k)));
            if (entryType(path) == S_IFREG) files.append({QDir::cleanPath(path), HistoryKind(k), set, order});
        }
    };
    for (const QString& name : allEntries(folder))
        if (const qint64 n = generationNumber(name);
            n >= 0 && entryType(QDir(folder).filePath(name)) == S_IFDIR)
            addSet(name, n);
    std::sort(files.begin(), files.end(),
              [](const LegacyArchiveFile& a, const LegacyArchiveFile& b) { return a.order < b.order; });
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    // A copy that followed the links: .current is a folder, the copy of the set in force.
    if (entryType(QDir(folder).filePath(kCurrent)) == S_IFDIR) addSet(kCurrent, kLast - 1);
    if (plainFiles) addSet(QStringLiteral("."), kLast);
    return files;
}

QStringList legacyArchiveEntries(const QString& folder) {
    QStringList names;
    for (const QString& name : allEntries(folder)) {
        const QString path = QDir(folder).filePath(name);
        const bool generation = generationNumber(name) >= 0 && entryType(path) == S_IFDIR;
        bool nameLink = false;
        for (int k = 0; k < HistoryKindCount; ++k)
            nameLink = nameLink || (name == archiveFileName(HistoryKind(k)) && entryType(path) == S_IFLNK);
        if (generation || name == kCurrent || nameLink || kOldLeftover.match(name).hasMatch())
            names.append(name);
    }
    return names;
}

bool removeArchiveEntries(const QString& folder, const QStringList& names, QStringList* kept,
                          QString* error) {
    FileFailure failure;
    bool ok = true;
    for (const QString& name : names)
        if (!removeLegacyEntry(QDir(folder).filePath(name), &failure, kept) && ok) {
            ok = false;
            *error = failure.text();
        }
    syncFolder(folder, nullptr);
    return ok;
}

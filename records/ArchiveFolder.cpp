#include "ArchiveFolder.h"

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
const QString kCurrentNew = QStringLiteral(".current.new");
const QString kLinkSuffix = QStringLiteral(".kestrova-link");
const QRegularExpression kGeneration(QStringLiteral("^\\.generation-(\\d{6,})$"));
// What a merge of an earlier version left behind when it was killed: a QSaveFile's temporary file.
const QRegularExpression kOldTemporary(QStringLiteral("^(hourly|daily|monthly)\\.csv\\.[A-Za-z0-9]{6}$"));

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The entry's own type (a link is not followed); 0 when there is none.
mode_t entryType(const QString& path) {
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

QString linkTarget(const QString& path) {
    char buffer[256];
    const ssize_t n = ::readlink(native(path).constData(), buffer, sizeof buffer);
    return n > 0 && size_t(n) < sizeof buffer ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

QString generationName(qint64 number) {
    return QStringLiteral(".generation-%1").arg(number, 6, 10, QLatin1Char('0'));
}

qint64 generationNumber(const QString& name) {
    const QRegularExpressionMatch m = kGeneration.match(name);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QStringList hiddenEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

qint64 currentGeneration(const QString& folder) {
    return entryType(QDir(folder).filePath(kCurrent)) == S_IFLNK
               ? generationNumber(linkTarget(QDir(folder).filePath(kCurrent)))
               : -1;
}

void removeTree(const QString& path) {
    if (entryType(path) == S_IFDIR)
        for (const QString& name : hiddenEntries(path))
            removeTree(QDir(path).filePath(name));
    removePath(path);
}

// The archive folder's names point through .current at the current set: the owner's tools open them.
bool pointNamesAtCurrent(const QString& folder, FileFailure* failure) {
    const QString set = archiveSetFolder(folder);
    if (set == folder) return true;
    bool ok = true, changed = false;
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString name = archiveFileName(HistoryKind(k));
        const QString target = kCurrent + QLatin1Char('/') + name;
        const QString path = QDir(folder).filePath(name);
        const mode_t type = entryType(path);
        if (entryType(QDir(set).filePath(name)) != S_IFREG) continue;
        if (type == S_IFLNK && linkTarget(path) == target) continue;
        if (type != 0 && type != S_IFLNK && type != S_IFREG) continue; // refused before any merge
        const QString temporary = path + kLinkSuffix;
        removePath(temporary);
        changed = true;
        if (!makeSymlink(target, temporary, failure) || !renamePath(temporary, path, failure)) {
            removePath(temporary);
            ok = false;
        }
    }
    if (changed) syncFolder(folder, nullptr);
    return ok;
}

} // namespace

QString archiveSetFolder(const QString& folder) {
    const qint64 n = currentGeneration(folder);
    return n < 0 ? folder : QDir(folder).filePath(generationName(n));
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
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString path = QDir(folder).filePath(archiveFileName(HistoryKind(k)));
        const mode_t type = entryType(path);
        if (type == 0 || type == S_IFREG || type == S_IFLNK) continue;
        return QStringLiteral("ファイル「%1」は通常のファイルではないため、読み込みも置き換えもしません (%2)")
            .arg(QDir::toNativeSeparators(path), nonRegularKind(path));
    }
    return {};
}

void removeArchiveLeftovers(const QString& folder) {
    const qint64 current = currentGeneration(folder);
    // The generation before the current one stays: a reader that took the link just before the last swap
    // still finds its files.
    qint64 previous = -1;
    const QStringList entries = hiddenEntries(folder);
    for (const QString& name : entries)
        if (const qint64 n = generationNumber(name); n >= 0 && n < current) previous = std::max(previous, n);
    for (const QString& name : entries) {
        const qint64 n = generationNumber(name);
        const bool stray = (n >= 0 && n != current && n != previous) || name == kCurrentNew ||
                           name.endsWith(kLinkSuffix) || kOldTemporary.match(name).hasMatch();
        if (stray) removeTree(QDir(folder).filePath(name));
    }
    pointNamesAtCurrent(folder, nullptr);
}

bool adoptPlainArchive(const QString& folder, QString* error) {
    if (archiveSetFolder(folder) != folder) return true;
    bool plain = false;
    for (int k = 0; k < HistoryKindCount; ++k)
        plain = plain || entryType(QDir(folder).filePath(archiveFileName(HistoryKind(k)))) == S_IFREG;
    if (!plain) return true;
    // The same bytes, now as a generation: until every name points through .current, each name still
    // shows the set it showed before, so no reader sees a mix.
    if (!commitArchiveSet(folder, {}, error)) return false;
    FileFailure failure;
    if (pointNamesAtCurrent(folder, &failure)) return true;
    *error = failure.text();
    return false;
}

bool commitArchiveSet(const QString& folder, const std::array<std::optional<QByteArray>, 3>& contents,
                      QString* error) {
    const QString set = archiveSetFolder(folder);
    qint64 highest = 0;
    for (const QString& name : hiddenEntries(folder))
        highest = std::max(highest, generationNumber(name));
    const QString generation = generationName(highest + 1);
    const QString newSet = QDir(folder).filePath(generation);
    const QString currentNew = QDir(folder).filePath(kCurrentNew);

    FileFailure failure;
    // The message names the archive's file as the owner knows it, not its place in a generation.
    const auto abandon = [&](const QString& name) {
        removeTree(newSet);
        removePath(currentNew);
        *error = FileFailure{QDir(folder).filePath(name), failure.error}.text();
        return false;
    };
    if (!makeFolder(newSet, &failure)) return abandon(generation);
    for (int k = 0; k < HistoryKindCount; ++k) {
        const QString name = archiveFileName(HistoryKind(k));
        const QString path = QDir(newSet).filePath(name);
        if (contents[k]) {
            if (!writeSyncedFile(path, *contents[k], &failure)) return abandon(name);
        } else if (const QString old = QDir(set).filePath(name); QFileInfo(old).isFile()) {
            // An unchanged file goes into the new set as a second name of the same bytes; where the file
            // system has no such names, as a copy.
            if (!linkFile(old, path, &failure)) {
                QFile file(old);
                QString why;
                if (!openRegularFile(file, &why)) {
                    abandon(name);
                    *error = QStringLiteral("ファイル「%1」を読み込めませんでした（%2）")
                                 .arg(QDir::toNativeSeparators(old), why);
                    return false;
                }
                if (!writeSyncedFile(path, file.readAll(), &failure)) return abandon(name);
            }
        }
    }
    if (!syncFolder(newSet, &failure)) return abandon(generation);
    if (!makeSymlink(generation, currentNew, &failure)) return abandon(kCurrent);
    if (!renamePath(currentNew, QDir(folder).filePath(kCurrent), &failure)) return abandon(kCurrent);
    // Done: the swap is the commit. What follows only tidies up, and the next run does it again.
    syncFolder(folder, nullptr);
    removeArchiveLeftovers(folder);
    return true;
}

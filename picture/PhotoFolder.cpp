#include "PhotoFolder.h"

#include "FileCommit.h"
#include "PhotoHeader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>

namespace {

// Links are never followed: one pointing inside the folder names a photo found under its own path anyway,
// one pointing out of it would show what the owner did not put there.
void walk(const QDir& root, const QString& dir, std::vector<FolderPhoto>& out) {
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (fi.isSymLink()) continue;
        if (fi.isDir()) {
            walk(root, fi.filePath(), out);
            continue;
        }
        if (!fi.isFile()) continue;
        const std::optional<PhotoHeader> h = readPhotoHeader(fi.filePath());
        if (!h) continue;
        FolderPhoto p;
        p.path = fi.absoluteFilePath();
        p.key = root.relativeFilePath(fi.absoluteFilePath());
        p.takenFromExif = h->taken.isValid();
        p.taken = p.takenFromExif ? h->taken : fi.lastModified();
        p.size = h->size;
        out.push_back(std::move(p));
    }
}

// One part of the order into slots: alone, or for pair each portrait with the unused portrait nearest in
// date.
void addSlots(const std::vector<FolderPhoto>& part, bool pair, std::vector<SlotPhotos>& out) {
    std::vector<bool> used(part.size(), false);
    for (size_t i = 0; i < part.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        SlotPhotos slot{{part[i]}};
        if (pair && part[i].portrait()) {
            std::optional<size_t> best;
            qint64 bestGap = 0;
            for (size_t j = 0; j < part.size(); ++j) {
                if (used[j] || !part[j].portrait()) continue;
                const qint64 gap = qAbs(part[i].taken.msecsTo(part[j].taken));
                if (!best || gap < bestGap) best = j, bestGap = gap;
            }
            if (best) {
                used[*best] = true;
                slot.photos.push_back(part[*best]);
                if (slot.photos[1].taken < slot.photos[0].taken) std::swap(slot.photos[0], slot.photos[1]);
            }
        }
        out.push_back(std::move(slot));
    }
}

QJsonObject readState(QString* warning) {
    const QString path = photoFolderStatePath();
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink()) return {};
    QFile file(path);
    QJsonParseError parse{};
    QJsonDocument doc;
    // A link is not read through: the file is only ever written as a file of its own.
    if (!fi.isSymLink() && fi.isFile() && file.open(QIODevice::ReadOnly))
        doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (doc.isObject() && doc.object().value("folders").isObject()) return doc.object();
    if (warning)
        *warning = QStringLiteral("表示した写真の記録「%1」を読めないため、最初から選び直します").arg(path);
    return {};
}

} // namespace

QStringList SlotPhotos::paths() const {
    QStringList out;
    for (const FolderPhoto& p : photos)
        out << p.path;
    return out;
}

FolderScan scanPhotoFolder(const QString& folder) {
    FolderScan scan;
    const QFileInfo fi(folder);
    if (!fi.isDir() || !fi.isReadable()) {
        scan.error = QStringLiteral("フォルダ「%1」を読み込めませんでした").arg(folder);
        return scan;
    }
    scan.folder = fi.canonicalFilePath();
    walk(QDir(scan.folder), scan.folder, scan.photos);
    std::sort(scan.photos.begin(), scan.photos.end(),
              [](const FolderPhoto& a, const FolderPhoto& b) { return a.key < b.key; });
    return scan;
}

std::optional<FolderPick> folderPickByName(const QString& name) {
    if (name == QLatin1String("next")) return FolderPick::Next;
    if (name == QLatin1String("newest")) return FolderPick::Newest;
    if (name == QLatin1String("random")) return FolderPick::Random;
    return std::nullopt;
}

std::vector<SlotPhotos> orderSlots(const FolderScan& scan, FolderPick pick, bool pair,
                                   const QStringList& shown, quint32 seed) {
    std::vector<SlotPhotos> out;
    std::vector<FolderPhoto> photos = scan.photos; // by key
    switch (pick) {
    case FolderPick::Next: {
        const QSet<QString> seen(shown.begin(), shown.end());
        std::vector<FolderPhoto> fresh, again;
        for (const FolderPhoto& p : photos)
            (seen.contains(p.key) ? again : fresh).push_back(p);
        addSlots(fresh, pair, out);
        addSlots(again, pair, out);
        return out;
    }
    case FolderPick::Newest:
        std::stable_sort(photos.begin(), photos.end(),
                         [](const FolderPhoto& a, const FolderPhoto& b) { return a.taken > b.taken; });
        break;
    case FolderPick::Random: {
        QRandomGenerator rng(seed);
        for (size_t i = photos.size(); i > 1; --i)
            std::swap(photos[i - 1], photos[rng.bounded(quint32(i))]);
        break;
    }
    }
    addSlots(photos, pair, out);
    return out;
}

QString photoFolderStatePath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as XDG programs do: it would follow the current folder.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/kestrova/photo-folders.json");
}

QStringList shownInFolder(const QString& folder, QString* warning) {
    QStringList keys;
    const QJsonArray shown =
        readState(warning).value("folders").toObject().value(folder).toObject().value("shown").toArray();
    for (const QJsonValue& v : shown)
        if (v.isString()) keys << v.toString();
    return keys;
}

bool rememberShown(const FolderScan& scan, const QStringList& paths, const QStringList& unreadable,
                   QString* error) {
    QSet<QString> keys, stored;
    for (const FolderPhoto& p : scan.photos)
        keys.insert(p.key);
    for (const FolderPhoto& p : scan.photos)
        if (paths.contains(p.path) || unreadable.contains(p.path)) stored.insert(p.key);
    QSet<QString> before;
    for (const QString& k : shownInFolder(scan.folder))
        if (keys.contains(k)) before.insert(k);
    QSet<QString> after = before + stored;
    if (after.size() == keys.size()) after = stored & before; // gone round: a new round from what it repeated

    QJsonObject state = readState(nullptr);
    QJsonObject folders = state.value("folders").toObject();
    QStringList list(after.begin(), after.end());
    list.sort();
    QJsonObject entry;
    entry.insert("shown", QJsonArray::fromStringList(list));
    folders.insert(scan.folder, entry);
    state.insert("folders", folders);

    const QString path = photoFolderStatePath();
    const QString dir = QFileInfo(path).path();
    FileFailure failure;
    if (!QDir().mkpath(dir)) {
        if (error) *error = QStringLiteral("フォルダ「%1」を作成できませんでした").arg(dir);
        return false;
    }
    if (!replaceFile(path, QJsonDocument(state).toJson(QJsonDocument::Indented), &failure)) {
        if (error) *error = failure.text();
        return false;
    }
    return true;
}

FolderChoice chooseFromFolder(const QString& folder, FolderPick pick, bool pair, quint32 seed) {
    FolderChoice c;
    c.scan = scanPhotoFolder(folder);
    if (!c.scan.error.isEmpty()) return c;
    c.order = orderSlots(c.scan, pick, pair, shownInFolder(c.scan.folder, &c.warning), seed);
    return c;
}

#include "FourSlots.h"

#include "FaceFinder.h"
#include "Messages.h"
#include "PhotoLoader.h"
#include "Protocol.h"
#include "UnitColours.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// One side of a slot: the picture upright, refused as the window refuses it.
bool loadSide(const QString& path, QImage& photo, PhotoSubject& subject, QString& error) {
    if (path.isEmpty()) return true;
    const LoadedPicture loaded = loadPicture(path, PictureUse::Photo);
    if (!loaded.ok()) {
        error = loaded.error;
        return false;
    }
    if (loaded.image.width() < proto::PhotoWidth || loaded.image.height() < proto::PhotoHeight) {
        error = QFileInfo(path).fileName() + QLatin1Char('\n') + msg::PhotoTooSmall;
        return false;
    }
    photo = loaded.image;
    subject = findSubject(photo);
    return true;
}

} // namespace

FourSlotEntry loadFourSlotEntry(const QString& path, const QString& second) {
    FourSlotEntry e;
    e.path = path;
    e.second = second;
    if (loadSide(path, e.photo, e.subject, e.error))
        loadSide(second, e.secondPhoto, e.secondSubject, e.error);
    return e;
}

QImage fourSlotPicture(const FourSlotEntry& e, SlotFill fill, bool dither) {
    if (e.empty() || !e.error.isEmpty() || e.photo.isNull()) return {};
    SlotChoices choices;
    choices.fill = fill;
    choices.dither = dither;
    const PhotoSubject none;
    return buildSlotPicture(e.photo, choices, e.autoPlace ? e.subject : none, e.secondPhoto,
                            e.autoPlace ? e.secondSubject : none);
}

QImage asUnitShowsIt(const QImage& picture) {
    QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    toUnitColours(shown);
    return shown;
}

QStringList fourSlotCandidates(const QString& folder, bool pairs) {
    static const QStringList suffixes{"jpg",  "jpeg", "jfif", "png",  "bmp",
                                      "webp", "tif",  "tiff", "heic", "heif"};
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (suffixes.contains(QFileInfo(path).suffix().toLower())) found << path;
    }
    std::sort(found.begin(), found.end());
    return found.mid(0, pairs ? 8 : 4);
}

FourSlotEntries dealFourSlots(const QStringList& photos, bool pairs) {
    FourSlotEntries entries;
    const qsizetype per = pairs ? 2 : 1;
    for (qsizetype n = 0; n < 4 && n * per < photos.size(); ++n) {
        entries[size_t(n)].path = photos[n * per];
        if (pairs && n * per + 1 < photos.size()) entries[size_t(n)].second = photos[n * per + 1];
    }
    return entries;
}

void swapFourSlots(FourSlotEntries& entries, int a, int b) {
    if (a < 0 || b < 0 || a > 3 || b > 3) return;
    std::swap(entries[size_t(a)], entries[size_t(b)]);
}

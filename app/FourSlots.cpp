#include "FourSlots.h"

#include "FaceFinder.h"
#include "PhotoLoader.h"
#include "UnitColours.h"
#include "ZoomMapping.h"

#include <QFileInfo>

namespace {

// Reads the slot's photos as the folder's preparation does: upright, refused as the window refuses them.
bool readPhotos(FourSlotEntry& e) {
    if (!e.images.empty() || e.empty()) return e.error.isEmpty();
    for (const FolderPhoto& p : e.photos.photos) {
        const LoadedPicture loaded = loadPicture(p.path, PictureUse::Photo);
        QString error = loaded.error;
        if (loaded.ok())
            if (const auto refusal = photoRefusal(loaded.image.size())) error = p.path + '\n' + *refusal;
        if (!error.isEmpty()) {
            e.error = error;
            e.images.clear();
            e.subjects.clear();
            return false;
        }
        e.images.push_back(loaded.image);
        e.subjects.push_back(findSubject(loaded.image));
    }
    return true;
}

} // namespace

FourSlotEntries prepareFourSlots(const FolderChoice& choice, SlotFill fill, bool dither,
                                 std::vector<SkippedPhoto>* skipped) {
    // The folder library chooses the four (skipping what cannot be read); the photos are then kept here
    // for the dialog's changes.
    const PreparedFolderSlots prepared = prepareFolderSlots(choice.order, fill, dither, 4);
    if (skipped) *skipped = prepared.skipped;
    FourSlotEntries entries;
    for (size_t n = 0; n < 4 && n < prepared.ready.size(); ++n) {
        entries[n].photos = prepared.ready[n].photos;
        entries[n].picture = prepared.ready[n].picture;
    }
    return entries;
}

FourSlotEntry singlePhotoSlot(const QString& path) {
    FourSlotEntry e;
    FolderPhoto photo;
    photo.path = path;
    photo.key = QFileInfo(path).fileName();
    e.photos.photos.push_back(photo);
    return e;
}

void buildFourSlotPicture(FourSlotEntry& e, SlotFill fill, bool dither) {
    e.picture = QImage();
    if (!readPhotos(e)) return;
    SlotChoices choices;
    choices.fill = fillOfSlot(e.photos, fill);
    choices.dither = dither;
    const PhotoSubject none;
    const bool pair = choices.fill == SlotFill::Pair;
    e.picture = buildSlotPicture(e.images[0], choices, e.autoPlace ? e.subjects[0] : none,
                                 pair ? e.images[1] : QImage(), pair && e.autoPlace ? e.subjects[1] : none);
}

QImage asUnitShowsIt(const QImage& picture) {
    QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    toUnitColours(shown);
    return shown;
}

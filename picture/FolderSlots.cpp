#include "FolderSlots.h"

#include "FaceFinder.h"
#include "FileReasons.h"
#include "PhotoLoader.h"

namespace {

struct Read {
    QImage image;
    QString error;
    bool stopped = false;
};

Read readPhoto(const QString& path, const std::function<bool()>& abandon) {
    const LoadedPicture loaded = loadPicture(path, PictureUse::Photo, abandon);
    if (loaded.stopped) return {{}, {}, true};
    if (!loaded.ok()) return {{}, loaded.error};
    if (const auto refusal = photoRefusal(loaded.image.size())) return {{}, path + '\n' + *refusal};
    return {loaded.image, {}};
}

} // namespace

SlotFill fillOfSlot(const SlotPhotos& slot, SlotFill fill) {
    return fill == SlotFill::Pair && slot.photos.size() < 2 ? SlotFill::Crop : fill;
}

PreparedPicture prepareSlotPicture(const SlotPhotos& slot, SlotFill fill, bool dither,
                                   const std::function<bool()>& abandon) {
    std::vector<QImage> images;
    for (const FolderPhoto& p : slot.photos) {
        Read r = readPhoto(p.path, abandon);
        if (r.stopped) return {{}, {}, {}, true};
        if (!r.error.isEmpty()) return {{}, r.error, p.path};
        images.push_back(std::move(r.image));
    }
    if (images.empty()) return {};
    SlotChoices choices;
    choices.fill = fillOfSlot(slot, fill);
    choices.dither = dither;
    const bool placed = choices.fill == SlotFill::Crop || choices.fill == SlotFill::Pair;
    // The subject is looked for only where a part is placed on it.
    const PhotoSubject first = placed ? findSubject(images[0]) : PhotoSubject{};
    const bool pair = choices.fill == SlotFill::Pair;
    const PhotoSubject second = pair ? findSubject(images[1]) : PhotoSubject{};
    const QImage picture = buildSlotPicture(images[0], choices, first, pair ? images[1] : QImage(), second);
    if (picture.isNull())
        return {{}, slot.photos[0].path + '\n' + QString::fromUtf8(NoMemoryText), slot.photos[0].path};
    return {picture, {}, {}};
}

PreparedFolderSlots prepareFolderSlots(const std::vector<SlotPhotos>& order, SlotFill fill, bool dither,
                                       int count, const std::function<bool()>& abandon) {
    PreparedFolderSlots out;
    for (const SlotPhotos& candidate : order) {
        if (int(out.ready.size()) >= count) break;
        SlotPhotos slot = candidate;
        for (;;) {
            PreparedPicture p = prepareSlotPicture(slot, fill, dither, abandon);
            if (p.stopped) {
                out.stopped = true;
                return out;
            }
            if (!p.picture.isNull()) {
                out.ready.push_back({slot, p.picture});
                break;
            }
            if (p.failedPath.isEmpty()) break; // a slot without photos
            out.skipped.push_back({p.failedPath, p.error});
            std::erase_if(slot.photos, [&](const FolderPhoto& f) { return f.path == p.failedPath; });
            if (slot.photos.empty()) break;
        }
    }
    return out;
}

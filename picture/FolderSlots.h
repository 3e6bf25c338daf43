#pragma once
// The pictures of the slots chosen from a folder (PhotoFolder.h), prepared as `photo` prepares one: each
// photo read on the one path (PhotoLoader.h), its subject found where the fill places a part, the slot
// picture built (SlotPicture.h). A photo that cannot be read is skipped and named, and the next slot of the
// order is taken.

#include "PhotoFolder.h"
#include "SlotPicture.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

struct PreparedSlot {
    SlotPhotos photos; ///< what it shows (a pair that lost one photo shows the other alone)
    QImage picture;    ///< 640 x 360, as it is sent
};

struct SkippedPhoto {
    QString path;
    QString error; ///< the loader's text: the file name, a line break and the reason
};

struct PreparedFolderSlots {
    std::vector<PreparedSlot> ready;
    std::vector<SkippedPhoto> skipped;
    bool stopped = false; ///< abandon answered true while a file was read
};

/// The fill a slot of the order gets: a lone photo in pair mode (a landscape, a portrait without a partner)
/// fills its slot as crop.
SlotFill fillOfSlot(const SlotPhotos& slot, SlotFill fill);

/// The picture of one slot, or its error (the loader's text, or the photo's size refusal) naming the photo;
/// `abandon` as loadPicture takes it.
struct PreparedPicture {
    QImage picture;
    QString error;
    QString failedPath; ///< the photo the error is about
    bool stopped = false;
};
PreparedPicture prepareSlotPicture(const SlotPhotos& slot, SlotFill fill, bool dither,
                                   const std::function<bool()>& abandon = {});

/// The first `count` slots of order that can be prepared. A photo of a pair that cannot be read is skipped
/// and its partner fills the slot alone.
PreparedFolderSlots prepareFolderSlots(const std::vector<SlotPhotos>& order, SlotFill fill, bool dither,
                                       int count, const std::function<bool()>& abandon = {});

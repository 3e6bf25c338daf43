#pragma once
// The four-slot dialog's model, free of widgets: what each slot will get (the folder's photos for it, what
// was found on them), and the picture each is sent, built as every front end builds it. Reading and face
// finding take long on large photos: the functions here run on any thread.

#include "FolderSlots.h"
#include "SlotPicture.h"
#include "SubjectPlacement.h"

#include <QImage>
#include <QString>
#include <array>
#include <vector>

struct FourSlotEntry {
    SlotPhotos photos;          ///< one photo, or two for pair; none: the slot gets nothing
    std::vector<QImage> images; ///< the photos read, upright (empty until read)
    std::vector<PhotoSubject> subjects;
    QImage picture;        ///< the 640 x 360 as it is sent; null: nothing to send
    QString error;         ///< why a photo cannot be read; empty when it can
    bool autoPlace = true; ///< crop and pair placed on the faces (else the detail, else the middle)
    bool drop = false;     ///< the slot is left as the unit has it
    bool empty() const { return photos.photos.empty(); }
};

using FourSlotEntries = std::array<FourSlotEntry, 4>;

/// The slots from the folder's choice (chooseFromFolder), prepared as `photos` prepares them: the first four
/// of its order that can be read, with those that cannot skipped (named in *skipped).
FourSlotEntries prepareFourSlots(const FolderChoice& choice, SlotFill fill, bool dither,
                                 std::vector<SkippedPhoto>* skipped);

/// A slot of one photo chosen by hand.
FourSlotEntry singlePhotoSlot(const QString& path);

/// Builds entry.picture again for the choices, reading its photos first if they are not read yet.
void buildFourSlotPicture(FourSlotEntry& entry, SlotFill fill, bool dither);

/// The picture as the unit will show it (its 16-bit colours).
QImage asUnitShowsIt(const QImage& picture);

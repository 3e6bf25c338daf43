#pragma once
// The four-slot dialog's model, free of widgets: what each slot will get (its photo, for pair its second,
// what was found on them), and the picture each is sent, built as every front end builds it. Loading and
// face finding take long on large photos: the functions here run on any thread.

#include "SlotPicture.h"
#include "SubjectPlacement.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>

struct FourSlotEntry {
    QString path, second; ///< the photo's file; for pair the second photo's (else empty)
    QImage photo, secondPhoto;
    PhotoSubject subject, secondSubject;
    QString error;         ///< why the photo (or its second) cannot be sent; empty when it can
    bool autoPlace = true; ///< crop and pair placed on the faces (else the detail, else the middle)
    bool drop = false;     ///< the slot is left as the unit has it
    bool empty() const { return path.isEmpty(); }
};

using FourSlotEntries = std::array<FourSlotEntry, 4>;

/// Reads a photo (and for pair its second) upright and finds its subject.
FourSlotEntry loadFourSlotEntry(const QString& path, const QString& second = {});

/// The 640 x 360 picture the slot is sent: null when it has no photo, cannot be read or pair lacks its
/// second.
QImage fourSlotPicture(const FourSlotEntry& entry, SlotFill fill, bool dither);

/// The picture as the unit will show it (its 16-bit colours).
QImage asUnitShowsIt(const QImage& picture);

/// The photos the folder offers for the four slots, two per slot for pair: the folder read recursively,
/// the formats the program opens, in the order of their paths.
QStringList fourSlotCandidates(const QString& folder, bool pairs);

/// The candidates dealt to the slots: one each, or two each for pair.
FourSlotEntries dealFourSlots(const QStringList& photos, bool pairs);

/// Swaps what two slots will get (0..3).
void swapFourSlots(FourSlotEntries& entries, int a, int b);

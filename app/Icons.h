#pragma once
// The program's pictures, drawn in code so they stay crisp and consistent: speed buttons (52 x 52),
// slot thumbnails (48 x 50) and the program icon.

#include <QIcon>
#include <QPixmap>

/// Picture of a speed button by its name ("spdBtnOpen", ...).
QIcon buttonIcon(const QString& buttonName);
/// Thumbnail of photo slot 1..4: with a photo or empty.
QPixmap slotPicture(int slot, bool hasPhoto);
QIcon programIcon();

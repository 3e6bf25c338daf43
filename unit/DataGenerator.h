#pragma once
// The sample data files: head.hex (the 66-byte header of a 640 x 480 capture), the screen parts under
// parts/ drawn at the sizes of PartSizes.h, the demo picture and a demo font. "kestrova-unit --make-data DIR"
// writes them; data/ holds the committed result.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sampledata {

/// The bitmap file header, information header and colour masks (red 0x001F, green 0x07E0, blue 0xF800) of a
/// 640 x 480, 16-bit, bottom-up picture whose pixels start at byte 66.
QByteArray headHex();
/// The picture of part n (0..32) at its table size.
QImage partPicture(int n);
/// The five sets of one kind stacked (0: parts 20-24, 1: parts 25-29).
QImage iconSetPicture(int kind);
QImage demoPicture();
/// A font of even length: the unit's own 5 x 7 glyphs on a 16 x 16 grid, with a small header.
QByteArray demoFont();

/// Writes every file under dir (head.hex, parts/, kelfont.fontbin). False with *error set on failure.
bool writeAll(const QString& dir, QString* error);

} // namespace sampledata

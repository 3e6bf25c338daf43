#pragma once
// The date on the photo: when it was taken (its Exif DateTimeOriginal, else the file's modification time,
// said so), written small in the slot's bottom right corner in the program's Japanese font, light letters in
// a dark outline so that it reads on sky and on shadow alike. Drawing needs a QGuiApplication (the font
// database); the command line makes one on the offscreen platform when a caption is asked for.

#include <QDate>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

struct LoadedPicture;

/// The date a caption shows, and where it came from.
struct CaptionDate {
    QDate date;
    bool fromFile = false; ///< the photo has no date taken: the file's modification time
};

/// The photo's date taken when its Exif data has one, else the modification time of the file at `path`.
CaptionDate captionDateOf(const LoadedPicture& photo, const QString& path);

/// The date as the caption writes it: "2024年5月3日".
QString captionText(const QDate& date);

/// The font of the caption: IPA Gothic (the package depends on fonts-ipafont-gothic), else what fontconfig
/// puts in its place.
QFont captionFont();

/// Where drawCaption writes `text` in a 640 x 360 picture: inside the bottom right corner, clear of the
/// edge, with room for the outline.
QRect captionRect(const QString& text);

/// Draws `text` into `picture` (RGB32) in the bottom right corner: light letters with a dark outline.
/// Pixels outside captionRect(text) stay as they are.
void drawCaption(QImage& picture, const QString& text);

/// Whether text can be drawn now (a QGuiApplication exists).
bool captionsDrawable();

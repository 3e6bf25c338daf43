#pragma once
// What a picture file is, decided from its first bytes, and everything the program says about each format:
// the one table of formats (ImageFormat.cpp). The open dialog's filter, the refusal texts, the loader's
// choice of decoder and the fuzz target's formats are made from it; the desktop entry's MIME types, the
// manual pages' format lists and the setup and fuzz scripts, which must stay static files, are compared
// with it by tests/picture/tst_formattable.cpp. A new format is one row here, its decoder and its test.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

enum class ImageFormat {
    Unknown, ///< nothing we recognise
    Jpeg,
    Bmp,
    Png,
    Gif,
    Tiff,
    WebP,
    Heif, ///< HEIF/HEIC (ISO base media file with an image brand)
    Avif,
    JpegXl,
    Ico,
    Psd,
    Pnm, ///< PBM/PGM/PPM
};

/// Which decoder reads a format, for a photo or a screen part (PhotoLoader.cpp maps each to its function).
enum class PictureDecoder {
    None,    ///< not read for this use: refused naming the format
    Jpeg,    ///< libjpeg-turbo (JpegDecoder.h)
    Bitmap,  ///< Qt's bitmap reader behind the pixel check (BmpCheck.h)
    QtPhoto, ///< Qt's reader behind the format's structure check, with the EXIF orientation
             ///< (QtFormatLoader.h)
    QtPart,  ///< whatever reader Qt has for the format, as stored (QtFormatLoader.h)
    Heif,    ///< libheif (HeifLoader.h)
};

/// One row of the format table.
struct ImageFormatInfo {
    ImageFormat format;
    bool (*sniff)(const QByteArray& head); ///< whether the leading bytes declare this format
    const char* name;                      ///< the common name in messages ("PNG", "HEIF", ...)
    const char* manualName;                ///< the name in the manual pages' lists ("bitmap", "HEIF/HEIC")
    const char* dialogLabel; ///< the open dialog's filter name; null for formats not opened as photos
    QStringList extensions;  ///< lower case, the dialog's patterns (upper case added)
    QStringList mimeTypes;   ///< the desktop entry's MimeType entries
    PictureDecoder photo;    ///< the decoder of a photo
    PictureDecoder part;     ///< the decoder of a screen part
    const char* qtPlugin;    ///< Qt's image plugin for the format; null when Qt does not read it
    const char* fuzzTarget;  ///< the fuzz target that feeds the photo decoder; null when not read as a photo
    QStringList packages;    ///< the Debian packages scripts/setup.sh installs for it (library, fixtures)
};

/// Every format we recognise, in the order they are sniffed (the ISO base media brands last) and listed.
const std::vector<ImageFormatInfo>& imageFormatTable();
/// The row of a format (Unknown has one too: no name, read by nothing).
const ImageFormatInfo& imageFormatInfo(ImageFormat format);
/// The formats a photo is read from, in the table's order.
std::vector<ImageFormat> photoFormats();
/// The formats read as photos by one decoder, in the table's order (the fuzz targets' selector).
std::vector<ImageFormat> photoFormatsDecodedBy(PictureDecoder decoder);

/// How many leading bytes sniffImageFormat() needs to see to decide.
constexpr int ImageFormatSniffBytes = 32;

/// The format the leading bytes of a file declare.
ImageFormat sniffImageFormat(const QByteArray& head);

/// The format's common name for messages ("PNG", "HEIF", ...); empty for Unknown.
QString imageFormatName(ImageFormat format);

/// The photo formats' names as the refusal texts list them: "JPEG、BMP、PNG、WebP、TIFF、HEIF".
QString photoFormatNames();
/// The open dialog's filter ("name (patterns)|patterns|..."; Dialogs.h turns it into Qt's form): every photo
/// format first, then one filter per format, and last every file, since the content decides the format.
QString photoDialogFilter();
/// The desktop entry's MimeType value: "image/jpeg;...;".
QString photoMimeTypes();
/// The manual pages' list of photo formats: "JPEG, bitmap, PNG, WebP, TIFF or HEIF/HEIC".
QString photoFormatsForManual();
/// The manual pages' list of the formats recognised but not read as photos: "GIF, JPEG XL, ... or AVIF".
QString refusedFormatsForManual();

#pragma once
// A picture turned upright by its EXIF orientation, and the TIFF structure that Exif data and TIFF files
// share, read without trusting any offset in it.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/// The first directory (IFD0) of a TIFF structure: byte order, entries, and their SHORT or LONG values.
class TiffDirectory {
public:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        size_t valueAt; ///< where the values start (inside the entry when they fit in 4 bytes)
    };
    TiffDirectory(const uchar* data, size_t size);
    bool valid() const { return valid_; }
    /// The directory a LONG entry of this one points at (the Exif directory, tag 0x8769); invalid when
    /// there is none or it lies outside the data.
    TiffDirectory subDirectory(uint16_t tag) const;
    std::optional<Entry> find(uint16_t tag) const;
    /// The SHORT or LONG values of an entry; empty when they do not lie inside the data or are of
    /// another type. At most maxCount values.
    std::vector<uint32_t> values(const Entry& e, uint32_t maxCount = 1u << 20) const;
    /// The text of an ASCII entry up to its first NUL; empty when it does not lie inside the data.
    QByteArray text(const Entry& e) const;

private:
    TiffDirectory(const uchar* data, size_t size, bool le, uint32_t ifd);
    void readEntries(uint32_t ifd);

    const uchar* data_;
    size_t size_;
    bool le_ = true, valid_ = false;
    std::vector<Entry> entries_;
};

/// The orientation tag (0x0112) of a TIFF structure; 1 (as stored) when absent or malformed.
int tiffOrientation(const uchar* tiff, size_t size);
/// Whether an APP1 segment's data is an Exif block: it starts "Exif\0\0". XMP
/// ("http://ns.adobe.com/xap/1.0/") and its extension segments share the marker and never carry the
/// orientation that counts.
bool isExifSegment(const uchar* data, size_t size);
/// The orientation of an Exif block ("Exif\0\0" and a TIFF structure, as in a JPEG's APP1 segment); 1 for
/// any other block.
int exifOrientation(const uchar* data, size_t size);
/// The same without the "Exif\0\0" prefix where a format stores the bare TIFF structure (PNG eXIf, WebP
/// EXIF chunks); either form is accepted.
int exifChunkOrientation(const uchar* data, size_t size);

/// When an Exif block (with or without "Exif\0\0") says the photo was taken: DateTimeOriginal (0x9003 in
/// the Exif directory), else DateTime (0x0132), as local time; invalid when it has neither or they are not
/// dates ("0000:00:00 00:00:00" from cameras without a clock).
QDateTime exifDateTaken(const uchar* data, size_t size);

/// The picture as the camera saw it (orientation 2 to 8; any other value returns it as it is). RGB32 in and
/// out; null when memory runs out.
QImage uprightPicture(const QImage& image, int orientation);

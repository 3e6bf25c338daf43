#pragma once
// Why a file could not be read, in the program's own words: one short text for each kind of failure. The
// system's and the decoders' own words (strerror, libjpeg, libpng, libheif, Qt's readers) are English and
// say more than the owner needs; they go to the wire trace instead, where a bug report will find them.

#include <QString>

enum class FileReason {
    NotFound,      ///< no such file or folder on the way to it
    NoPermission,  ///< the file (or a folder on the way) may not be read
    NotRegular,    ///< a folder, pipe, device or socket
    Unreadable,    ///< any other failure to open or read
    CutShort,      ///< the file ends before the picture does
    Broken,        ///< the data is damaged
    FormatNotRead, ///< a format the program does not read (for this use)
    TooLarge,      ///< larger than the program takes on
    TooSmall,      ///< smaller than a photo slot
};

/// The message for a picture that would need more memory than we allow.
extern const char NoMemoryText[];

/// The text of a reason. format names the picture format for CutShort, Broken and FormatNotRead ("PNG").
QString fileReasonText(FileReason reason, const QString& format = {});

/// The reason an errno from opening or reading a file stands for.
FileReason fileReasonOf(int error);

/// Writes what the system or a decoder said about path into the wire trace, when one is running.
void traceFileDetail(const QString& path, const QString& detail);

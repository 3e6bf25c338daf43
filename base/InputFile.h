#pragma once
// Opening the files the program reads (photos, part pictures, the font, head.hex): regular files only. A
// named pipe, a device or a socket given by mistake is refused at once, never opened for a blocking read.

#include <QFile>
#include <QString>

/// Opens file (by its fileName(), which the open clears: keep the path) for reading when it is a regular
/// file. The open itself does not block (a pipe without a writer, a tty waiting for carrier). False with *why
/// (without the file name) otherwise.
bool openRegularFile(QFile& file, QString* why);

/// What a path is when it is not a regular file, for messages ("名前付きパイプ (FIFO)"); empty for a regular
/// file or one that does not exist.
QString nonRegularKind(const QString& path);

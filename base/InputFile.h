#pragma once
// Opening the files the program reads (photos, part pictures, the font, head.hex): regular files only. A
// named pipe, a device or a socket given by mistake is refused at once, never opened for a blocking read.

#include <QFile>
#include <QString>
#include <functional>

/// Opens file (by its fileName(), which the open clears: keep the path) for reading when it is a regular
/// file. The open itself does not block (a pipe without a writer, a tty waiting for carrier). False with *why
/// (without the file name) otherwise.
bool openRegularFile(QFile& file, QString* why);

/// Runs work (the open and read of a user's file) on a thread of its own and waits until it ends. abandon,
/// when given, is asked every 20 ms meanwhile (on the caller's thread): true ends the wait at once, and work
/// goes on by itself until its open or read returns (a file system that hangs holds that thread, never the
/// caller), so work must own everything it touches. False when abandoned. Without abandon, work runs here.
bool runAbandonable(std::function<void()> work, const std::function<bool()>& abandon);

/// Test seam: called with the path by openRegularFile before it looks at the file, on the thread that reads
/// it (a test holds it there as a file system that hangs would). Unset in the program.
void setFileOpenHook(std::function<void(const QString& path)> hook);

/// What a path is when it is not a regular file, for messages ("名前付きパイプ (FIFO)"); empty for a regular
/// file or one that does not exist.
QString nonRegularKind(const QString& path);

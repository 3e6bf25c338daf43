#pragma once
// File names as the system has them: bytes, which need not be UTF-8. Qt decodes a name it cannot read as
// UTF-8 with replacement characters, so that the file can no longer be opened by that name; here each such
// byte is kept in the text, the bytes come back whole for the system calls, and messages show them readably.

#include <QByteArray>
#include <QString>

/// A name from the system's bytes: valid UTF-8 as it is, each other byte (0x80 to 0xFF) as the lone
/// surrogate U+DC80 to U+DCFF, which no valid UTF-8 gives.
QString fileNameFromNative(const QByteArray& bytes);

/// The bytes of a name for the system: the kept bytes as they were, the rest as UTF-8.
QByteArray nativeFileName(const QString& name);

/// The name for a message: each kept byte written \xNN.
QString readableFileName(const QString& name);

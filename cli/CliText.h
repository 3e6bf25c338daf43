#pragma once
// How the command line shows text it did not write itself (file names, the unit's replies) so that a
// control character can neither break a line that a script reads nor move the cursor of a terminal.

#include <QByteArray>
#include <QString>

/// bytes in double quotes, printable ASCII as it is, a quote and a backslash escaped, CR, LF and tab as
/// \r, \n and \t, any other byte as \xNN: `"Z"`, `"P\x00\x13"`, `""`.
QString quotedBytes(const QByteArray& bytes);

/// A path as it is when it holds no control character; otherwise in double quotes with the control
/// characters escaped as quotedBytes does (\u0085 for one beyond ASCII), so that one path stays one line.
QString shownPath(const QString& path);

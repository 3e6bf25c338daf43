#pragma once
// The tool's memos hold lines: each added line ends with a line break, and a text that ends with a break has
// no empty line after it. So "" holds no line, "\n" one empty line, "a\nb" and "a\nb\n" two lines.

#include <QStringList>

class QTime;

class QPlainTextEdit;

/// The lines of a memo, as the history replay reads them.
QStringList memoLines(const QPlainTextEdit* memo);
/// Appends one line and shows it.
void memoAdd(QPlainTextEdit* memo, const QString& line);
/// Replaces the whole text (a progress figure, "Fin").
void memoSetText(QPlainTextEdit* memo, const QString& text);

/// A job-log time stamp "nn ss z": minutes and seconds with two digits, milliseconds without leading zeros.
QString timeStampText(const QTime& t);

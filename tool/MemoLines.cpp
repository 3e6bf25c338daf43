/*
 * Treats a text box as a list of lines, each closed by a line break: adding keeps that form, and
 * reading leaves out the empty piece behind the last break.
 */
#include "MemoLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>

QStringList memoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into a, b and an empty string, which is no line.
    if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
    return lines;
}

void memoAdd(QPlainTextEdit* memo, const QString& line) {
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    QString add = line + QLatin1Char('\n');
    // A text typed by the user may lack its last break.
    if (!memo->document()->lastBlock().text().isEmpty()) add.prepend(QLatin1Char('\n'));
    cursor.insertText(add);
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
}

void memoSetText(QPlainTextEdit* memo, const QString& text) {
    memo->setPlainText(text);
}

// Milliseconds are not padded: 5 min 9 s 7 ms gives "05 09 7".
QString timeStampText(const QTime& t) {
    return QStringLiteral("%1 %2 %3")
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec());
}

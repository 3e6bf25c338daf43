#pragma once
// Lets a date field take a date typed in full ("2026/12/10"), year included. A QDateEdit whose text is all
// selected (Ctrl+A, or Tab into it) refuses the first digit, since one digit cannot stand for the whole
// date, and after a section filled by its digits it moves on by itself, so the separator typed next skipped
// a section.

#include <QObject>

class QDateTimeEdit;

class TypedDates : public QObject {
public:
    /// Watches `edit`'s keys for as long as it lives.
    explicit TypedDates(QDateTimeEdit* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int sectionBeforeDigit_ = -1; ///< the section the last digit was typed into
    bool afterDigit_ = false;     ///< the last key was a digit
};

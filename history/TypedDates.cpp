#include "TypedDates.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {
// The section (in display order) at text position `pos`: the formats here are digits between separators.
int sectionAt(const QDateTimeEdit* edit, const QString& text, int pos) {
    const int separators = int(std::count_if(text.begin(), text.begin() + std::min(pos, int(text.size())),
                                             [](QChar c) { return !c.isDigit(); }));
    return std::min(separators, edit->sectionCount() - 1);
}
} // namespace

TypedDates::TypedDates(QDateTimeEdit* edit) : QObject(edit) {
    edit->installEventFilter(this);
}

bool TypedDates::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QDateTimeEdit*>(watched);
    if (!edit || event->type() != QEvent::KeyPress) return false;
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    const QLineEdit* line = edit->findChild<QLineEdit*>();
    if (typed.size() == 1 && typed[0].isDigit()) {
        // A selection over more than one section would be replaced whole by this digit: type into the first
        // selected section instead.
        if (line && line->hasSelectedText() &&
            line->selectedText().size() > edit->sectionText(edit->currentSection()).size()) {
            edit->setCurrentSectionIndex(sectionAt(edit, line->text(), line->selectionStart()));
            edit->setSelectedSection(edit->currentSection());
        }
        sectionBeforeDigit_ = edit->currentSectionIndex();
        afterDigit_ = true;
        return false;
    }
    if (typed.size() == 1 && typed[0].isPrint()) {
        // The digit before filled its section and the edit moved on: this separator must not move it again.
        const bool movedAlready = afterDigit_ && edit->currentSectionIndex() != sectionBeforeDigit_;
        afterDigit_ = false;
        return movedAlready;
    }
    afterDigit_ = false;
    return false;
}

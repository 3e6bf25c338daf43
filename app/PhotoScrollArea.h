#pragma once
// The scroll box of the photo view. The keyboard belongs to the view inside it (the arrows move the frame),
// so the box itself takes no focus; and a focus change never scrolls it: a plain scroll area brings the
// control that had the focus into sight on each Tab, which for a photo larger than the box jumps to its
// middle.

#include <QScrollArea>

class PhotoScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PhotoScrollArea(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

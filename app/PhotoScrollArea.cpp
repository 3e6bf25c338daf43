#include "PhotoScrollArea.h"

PhotoScrollArea::PhotoScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFocusPolicy(Qt::NoFocus);
}

bool PhotoScrollArea::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next); // the focus moves on; the scroll positions stay
}

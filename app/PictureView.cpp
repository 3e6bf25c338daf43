#include "PictureView.h"

#include <QPaintEvent>
#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void PictureView::setPicture(const QImage& picture) {
    picture_ = picture;
    if (!picture_.isNull()) resize(picture_.size());
    update();
}

void PictureView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Only the exposed part: a scrolled 200 % view paints a window's worth, not the whole picture.
    const QRect r = e->rect();
    if (picture_.isNull()) {
        p.fillRect(r, palette().window());
        return;
    }
    p.drawImage(r.topLeft(), picture_, r);
}

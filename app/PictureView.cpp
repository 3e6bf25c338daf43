#include "PictureView.h"

#include "UnitColours.h"

#include <QPaintEvent>
#include <QPainter>

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setPicture(const QImage& picture) {
    setZoomed(picture, picture.size());
}

void PictureView::setZoomed(const QImage& photo, QSize view) {
    picture_ = photo;
    mapping_ = ZoomMapping(photo.size(), view, sampling_);
    overlay_ = QImage();
    if (!picture_.isNull()) resize(view);
    update();
}

void PictureView::setSampling(ZoomSampling sampling) {
    if (sampling == sampling_) return;
    sampling_ = sampling;
    mapping_ = ZoomMapping(picture_.size(), mapping_.viewSize(), sampling_);
    update();
}

QImage PictureView::viewPixels(const QRect& area) const {
    if (picture_.format() == QImage::Format_RGB32) return mapping_.render(picture_, area);
    // Pictures the tool window shows may be of any format; they are never zoomed.
    return picture_.copy(area).convertToFormat(QImage::Format_RGB32);
}

void PictureView::setUnitColours(bool on) {
    if (on == unitColours_) return;
    unitColours_ = on;
    update();
}

void PictureView::setOverlay(const QImage& overlay, QPoint at) {
    if (overlay_.isNull() && overlay.isNull()) return;
    if (!overlay_.isNull()) update(QRect(overlayAt_, overlay_.size()));
    overlay_ = overlay;
    overlayAt_ = at;
    if (!overlay_.isNull()) update(QRect(overlayAt_, overlay_.size()));
}

void PictureView::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Only the exposed part: a scrolled 200 % view paints a window's worth, not the whole picture.
    const QRect r = e->rect();
    if (picture_.isNull()) {
        p.fillRect(r, palette().window());
        return;
    }
    if (!unitColours_ && mapping_.viewSize() == picture_.size()) {
        p.drawImage(r.topLeft(), picture_, r);
        if (!overlay_.isNull()) p.drawImage(overlayAt_, overlay_);
        return;
    }
    QImage area = viewPixels(r);
    if (unitColours_) toUnitColours(area);
    if (!overlay_.isNull()) {
        QPainter over(&area);
        over.drawImage(overlayAt_ - r.topLeft(), overlay_);
    }
    p.drawImage(r.topLeft(), area);
}

#pragma once
// A picture control that paints a QImage directly: a 24-megapixel photo shows without a pixmap copy.
// Auto-sizing follows the picture, as the main window's Image1 and Image2 do. A zoomed view paints only its
// exposed area, each pixel read from the photo at 100 % through the zoom's mapping; nothing zoomed is kept.

#include "ZoomMapping.h"

#include <QImage>
#include <QWidget>

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture); ///< shown at 100 %; resizes the control to the picture
    /// Shows `photo` (shared, not copied) as a view of `view` pixels through the zoom mapping; resizes the
    /// control to `view`.
    void setZoomed(const QImage& photo, QSize view);
    /// How a reduced view gets its pixels (averaged at start); kept across pictures and zoom steps.
    void setSampling(ZoomSampling sampling);
    const QImage& picture() const { return picture_; } ///< the picture at 100 %
    const ZoomMapping& mapping() const { return mapping_; }
    /// The view's pixels in `area` (control coordinates), as they are painted without the unit's colours.
    QImage viewPixels(const QRect& area) const;

    /// Paints every pixel as the unit shows it (5-6-5).
    void setUnitColours(bool on);
    bool unitColours() const { return unitColours_; }
    /// A picture painted over the view at `at` (control coordinates): the frame's picture as it will be sent
    /// (dithered, or with the date on it). A null picture removes it.
    void setOverlay(const QImage& overlay, QPoint at);

    QSize sizeHint() const override { return picture_.isNull() ? QSize(0, 0) : mapping_.viewSize(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
    ZoomMapping mapping_;
    ZoomSampling sampling_ = ZoomSampling::Average;
    bool unitColours_ = false;
    QImage overlay_;
    QPoint overlayAt_;
};

#pragma once
// A picture control that paints a QImage directly: a 24-megapixel photo shows without a pixmap copy.
// Auto-sizing follows the picture, as the main window's Image1 and Image2 do.

#include <QImage>
#include <QWidget>

class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    void setPicture(const QImage& picture); ///< resizes the control to the picture
    const QImage& picture() const { return picture_; }
    QSize sizeHint() const override { return picture_.isNull() ? QSize(0, 0) : picture_.size(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage picture_;
};

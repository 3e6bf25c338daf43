#pragma once
// The splash: a borderless 640 x 480 picture with the version at its bottom right, faded in.

#include <QList>
#include <QPixmap>
#include <QPolygonF>
#include <QRect>
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmSplash;
}

class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
    ~TfrmSplash() override;

    QString versionText() const { return versionText_; }
    QRect versionRect() const { return versionRect_; } ///< where the version was drawn, in window pixels
    QPixmap picture() const;

private:
    std::unique_ptr<Ui::TfrmSplash> ui;
    QString versionText_;
    QRect versionRect_;
};

/// Where the splash picture's pieces lie, in its 640 x 480 pixels.
struct SplashLayout {
    QPoint titleBaseline, subtitleBaseline;
    QRect title, subtitle; ///< the texts' inked rectangles
    QRectF sun;
    QPolygonF roof;
    QList<QRectF> panels;
};
SplashLayout splashLayout();

/// The product picture, drawn once at the device pixel ratio `dpr` (ours: no file to ship).
QPixmap splashPicture(qreal dpr = 1);

extern TfrmSplash* frmSplash;

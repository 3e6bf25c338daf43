#pragma once
// The splash: a borderless 640 x 480 picture with the version at its bottom right, faded in.

#include <QPixmap>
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

/// The product picture, drawn once (ours: no file to ship).
QPixmap splashPicture();

extern TfrmSplash* frmSplash;

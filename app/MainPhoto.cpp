// The main window's photo preparation: opening, zoom and the frame.
#include "Dialogs.h"
#include "FramePlacement.h"
#include "Main.h"
#include "PhotoLoader.h"
#include "ui_Main.h"

#include <QCursor>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
Flag FrameDragging{0};

const QString kTooSmall = QStringLiteral("画像サイズが640×360未満のデータは読み込むことができません");
} // namespace

void TfrmMain::OpenPhoto() {
    const QString path = dialogs().openFile(
        this, QStringLiteral("JPEGファイル (*.jpg)|*.jpg|ビットマップファイル (*.bmp)|*.bmp"), QStringLiteral("bmp"));
    if (path.isEmpty()) return;
    LoadPhotoFile(path);
}

void TfrmMain::OpenPhotoFile(const QString& path) {
    LoadPhotoFile(path);
    showOpenedPhoto();
}

void TfrmMain::showOpenedPhoto() {
    ResetScroll();
    ui->Image2->move(0, 0);
    ui->Image2->repaint();
}

QString TfrmMain::droppablePhoto(const QMimeData* data) const {
    // Only where "開く" could be chosen now: online and idle, no job of either window running.
    if (!ui->mnuFile->menuAction()->isEnabled() || !menuBar()->isEnabled() || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    return urls.first().toLocalFile();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (!droppablePhoto(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
    const QString path = droppablePhoto(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // Opened after the drop has ended: its messages must not hold the other program's drag.
    QTimer::singleShot(0, this, [this, path] { OpenPhotoFile(path); });
}

bool TfrmMain::LoadPhotoFile(const QString& path) {
    const LoadedPicture loaded = loadPicture(path, PictureUse::Photo);
    if (!loaded.ok()) {
        showMessage(this, loaded.error, loaded.tooLarge ? MsgIcon::Warning : MsgIcon::Error);
        return false;
    }
    if (loaded.image.width() < 640 || loaded.image.height() < 360) {
        showMessage(this, kTooSmall, MsgIcon::Warning);
        return false;
    }
    ui->Image1->setPicture(loaded.image);
    ui->Image2->setPicture(loaded.image);
    ui->Image2->move(0, 0);
    ui->Image2->show();
    ui->Image1->hide();
    ImageWidth = loaded.image.width();
    ImageHeight = loaded.image.height();
    ui->ScrollBox1Contents->resize(ImageWidth, ImageHeight);
    ui->N100->setChecked(true);
    RequestedZoom = 1;
    ZoomCode = 1;
    ui->mnuImgSet->menuAction()->setEnabled(true);
    ui->spdBtnFrame->setEnabled(true);
    if (Online) {
        ui->spdBtnDL->setEnabled(true);
        PhotoLoaded = 1;
    }
    setFramePos(QPoint(0, 0));
    return true;
}

void TfrmMain::chgScale(QAction* sender) {
    struct Step {
        QAction* item;
        int code, mode, factor;
    };
    const Step steps[] = {{ui->N12p5, -2, 0, 8}, {ui->N25, -1, 0, 4}, {ui->N50, 0, 0, 2},
                          {ui->N100, 1, 1, 1},   {ui->N200, 2, 1, 2}};
    for (const Step& s : steps) {
        if (s.item != sender) continue;
        RequestedZoom = s.code;
        SetZoom(s.mode, s.factor);
        ZoomCode = RequestedZoom;
        return;
    }
}

static QAction* zoomItem(Ui::TfrmMain& ui, int code) {
    switch (code) {
    case -2: return ui.N12p5;
    case -1: return ui.N25;
    case 0: return ui.N50;
    case 2: return ui.N200;
    default: return ui.N100;
    }
}

void TfrmMain::SetZoom(int mode, int factor) {
    const qint64 w = mode == 0 ? ImageWidth / factor : qint64(factor) * ImageWidth;
    const qint64 h = mode == 0 ? ImageHeight / factor : qint64(factor) * ImageHeight;
    bool done = false;
    if (w < 640 || h < 360) {
        static const QMap<int, QString> warnings = {
            {-2, QStringLiteral("画像サイズが5120×2880未満のデータは12.5%に縮小できません")},
            {-1, QStringLiteral("画像サイズが2560×1440未満のデータは25%に縮小できません")},
            {0, QStringLiteral("画像サイズが1280×720未満のデータは縮小できません")}};
        showMessage(this, warnings.value(RequestedZoom), MsgIcon::Warning);
        RequestedZoom = ZoomCode;
        zoomItem(*ui, ZoomCode)->setChecked(true);
    } else {
        QImage view;
        if (w * h <= MaxPicturePixels * 4) // a 200 % view of the largest photo we open
            view = ui->Image1->picture().scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (view.isNull()) {
            showMessage(this, QString::fromUtf8(NoMemoryText), MsgIcon::Warning);
            RequestedZoom = ZoomCode;
            zoomItem(*ui, ZoomCode)->setChecked(true);
        } else {
            ui->Image2->hide();
            ui->Image2->setPicture(view);
            ui->ScrollBox1Contents->resize(view.size());
            if (RequestedZoom == ZoomCode) zoomItem(*ui, ZoomCode)->setChecked(true);
            done = true;
        }
    }
    ui->Image2->show();
    if (done) {
        ResetScroll();
        ui->Image2->move(0, 0);
        setFramePos(QPoint(0, 0));
    }
}

QPoint TfrmMain::viewPos() const { return ui->Image2->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0)); }

QPoint TfrmMain::framePos() const { return ui->ShapeFrame->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0)); }

void TfrmMain::setFramePos(QPoint pos) {
    const QPoint contentsOrigin = ui->ScrollBox1Contents->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
    ui->ShapeFrame->move(pos - contentsOrigin);
    ui->ShapeFrame->raise();
}

static ViewGeometry viewGeometry(const TfrmMain& w) {
    const QPoint v = w.viewPos();
    return {v.x(), v.y(), w.ui->Image2->width(), w.ui->Image2->height()};
}

void TfrmMain::ShapeFrameMouseDown(QPoint p) {
    if (AwaitingReply) return;
    FrameDragging = 1;
    setFramePos(frameAfterMouseDown(p, viewGeometry(*this), true));
}

void TfrmMain::Image2MouseDown(QPoint p) {
    if (AwaitingReply || ui->ShapeFrame->isHidden()) return;
    FrameDragging = 1;
    setFramePos(frameAfterMouseDown(p, viewGeometry(*this), false));
    ui->Image2->update();
    ui->ShapeFrame->update();
}

void TfrmMain::ShapeFrameMouseMove(QPoint p, QPoint eventPos) {
    if (AwaitingReply || !FrameDragging || ui->ShapeFrame->isHidden()) return;
    if (const auto pos = frameAfterMouseMove(p, eventPos, viewGeometry(*this))) setFramePos(*pos);
}

void TfrmMain::ShapeFrameMouseUp() { FrameDragging = 0; }

void TfrmMain::Image2MouseUp() {
    if (!ui->ShapeFrame->isHidden()) FrameDragging = 0;
}

QPoint TfrmMain::cursorInScrollBox() const { return ui->ScrollBox1->viewport()->mapFromGlobal(QCursor::pos()); }

bool TfrmMain::photoEventFilter(QObject* watched, QEvent* e) {
    const bool frame = watched == ui->ShapeFrame, view = watched == ui->Image2;
    if (!frame && !view) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        frame ? ShapeFrameMouseDown(cursorInScrollBox()) : Image2MouseDown(cursorInScrollBox());
        return true;
    case QEvent::MouseMove:
        ShapeFrameMouseMove(cursorInScrollBox(), static_cast<QMouseEvent*>(e)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        frame ? ShapeFrameMouseUp() : Image2MouseUp();
        return true;
    case QEvent::Leave:
        if (frame) unsetCursor();
        return false;
    default: return false;
    }
}

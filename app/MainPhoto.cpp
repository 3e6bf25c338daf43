// The main window's photo preparation: opening, zoom and the frame.
#include "Dialogs.h"
#include "FaceFinder.h"
#include "FileWait.h"
#include "FramePlacement.h"
#include "ImageFormat.h"
#include "Main.h"
#include "Messages.h"
#include "PhotoFill.h"
#include "PhotoLoader.h"
#include "PixelStream.h"
#include "Protocol.h"
#include "SlotPicture.h"
#include "UnitColours.h"
#include "UserSettings.h"
#include "ZoomMapping.h"
#include "ui_Main.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
Flag FrameDragging{0};

const QString kSmoothKey = QStringLiteral("view/smoothReduction");
const QString kAutoPlaceKey = QStringLiteral("view/autoPlaceFrame");

} // namespace

void TfrmMain::setUpPhotoView() {
    // The window's font draws digits in one face and the Japanese around them in another; the Japanese
    // face has both, so a line reads in one font.
    QFont lineFont = font();
    lineFont.setFamilies({QStringLiteral("IPAPGothic")});
    lblSendArea->setFont(lineFont);

    lblFirstStart = new QLabel(
        QStringLiteral(
            "写真を開くには「開く」ボタンか Ctrl+O を使うか、写真のファイルをここにドロップしてください"),
        ui->ScrollBox1->viewport());
    lblFirstStart->setObjectName(QStringLiteral("lblFirstStart"));
    lblFirstStart->setFont(lineFont);
    lblFirstStart->setAlignment(Qt::AlignCenter);
    lblFirstStart->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblFirstStart->setGeometry(ui->ScrollBox1->viewport()->rect());
    ui->ScrollBox1->viewport()->installEventFilter(this); // the line stays centred when the box resizes
    ShowFirstStartHint();

    // Clicking the view or the frame gives the view the keys; arrows then move the frame.
    ui->Image2->setFocusPolicy(Qt::StrongFocus);
    ui->ShapeFrame->setFocusProxy(ui->Image2);

    ui->mnuSmooth->setChecked(userSettings()->value(kSmoothKey, true).toBool());
    const auto applySampling = [this] {
        ui->Image2->setSampling(ui->mnuSmooth->isChecked() ? ZoomSampling::Average : ZoomSampling::Drop);
    };
    applySampling();
    connect(ui->mnuSmooth, &QAction::toggled, this, [this, applySampling](bool on) {
        applySampling();
        ShowUnitPreview();
        userSettings()->setValue(kSmoothKey, on);
    });

    ui->mnuAutoPlaceAtOpen->setChecked(userSettings()->value(kAutoPlaceKey, false).toBool());
    connect(ui->mnuAutoPlaceAtOpen, &QAction::toggled, this,
            [](bool on) { userSettings()->setValue(kAutoPlaceKey, on); });
    connect(ui->mnuAutoPlace, &QAction::triggered, this, &TfrmMain::AutoPlaceFrame);
    setUpFill();
}

void TfrmMain::AutoPlaceFrame() {
    if (ImageWidth <= 0 || AutoPlaceRunning || fillPreviewing()) return;
    const QImage photo = ui->Image1->picture();
    AutoPlaceRunning = true;
    ui->mnuAutoPlace->setEnabled(false);
    // The faces are looked for on a thread of their own; the answer comes back to the window's thread, and
    // is dropped when the window or the photo has gone meanwhile.
    const QPointer<TfrmMain> window(this);
    QThread* search = QThread::create([window, photo] {
        const PhotoSubject subject = findSubject(photo);
        QMetaObject::invokeMethod(
            qApp,
            [window, subject, key = photo.cacheKey(), size = photo.size()] {
                if (window) window->placeFrameOn(subject, key, size);
            },
            Qt::QueuedConnection);
    });
    connect(search, &QThread::finished, search, &QObject::deleteLater);
    search->start();
}

void TfrmMain::placeFrameOn(const PhotoSubject& subject, qint64 photoKey, QSize photoSize) {
    AutoPlaceRunning = false;
    ui->mnuAutoPlace->setEnabled(!fillPreviewing());
    if (ImageWidth <= 0 || fillPreviewing() || ui->Image1->picture().cacheKey() != photoKey) return;
    const QSize view = ui->Image2->mapping().viewSize();
    const QRect placed =
        placeCrop(view, QSize(proto::PhotoWidth, proto::PhotoHeight), subject.scaled(photoSize, view));
    ui->ShapeFrame->show();
    setFramePos(viewPos() + placed.topLeft());
    ui->ScrollBox1->ensureWidgetVisible(ui->ShapeFrame, 0, 0);
    ShowSendArea();
}

void TfrmMain::ShowFirstStartHint() {
    if (lblFirstStart) lblFirstStart->setVisible(ImageWidth <= 0 && ui->Image1->isHidden());
}

void TfrmMain::OpenPhoto() {
    // No default extension: a name without one is taken as it is, since the content decides the format.
    const QString path = dialogs().openFile(this, photoDialogFilter(), QString());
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
    LoadedPicture loaded;
    if (!readPhotoFile(path, &loaded)) return false;
    PhotoFillState& fill = *fillState;
    // The new photo starts as the old one did under the fill chosen: the frame as the user left it.
    if (fill.previewing) ui->ShapeFrame->setVisible(fill.frameWasShown);
    fill.previewing = false;
    fill.subject.reset();
    fill.date = captionDateOf(loaded, path);
    ui->Image1->setPicture(loaded.image);
    ui->Image2->setPicture(loaded.image);
    ui->Image2->move(0, 0);
    ui->Image2->show();
    ui->Image1->hide();
    ImageWidth = loaded.image.width();
    ImageHeight = loaded.image.height();
    ShowFirstStartHint();
    ui->ScrollBox1Contents->resize(ImageWidth, ImageHeight);
    // Back to the top left before the frame goes to (0, 0): it is placed in the box's coordinates, and at
    // the old scroll offset it would lie on a part of the new photo the user does not see.
    ResetScroll();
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
    ShowSendArea();
    if (fill.fill == SlotFill::Fit && ui->mnuAutoPlaceAtOpen->isChecked()) AutoPlaceFrame();
    applyFill();
    return true;
}

static QAction* zoomItem(Ui::TfrmMain& ui, int code) {
    switch (code) {
    case -2:
        return ui.N12p5;
    case -1:
        return ui.N25;
    case 0:
        return ui.N50;
    case 2:
        return ui.N200;
    default:
        return ui.N100;
    }
}

void TfrmMain::chgScale(QAction* sender) {
    for (const ZoomStep& s : ZoomSteps) {
        if (zoomItem(*ui, s.code) != sender) continue;
        RequestedZoom = s.code;
        SetZoom(s.shrink ? 0 : 1, s.factor);
        ZoomCode = RequestedZoom;
        ShowSendArea();
        return;
    }
}

void TfrmMain::SetZoom(int mode, int factor) {
    const ZoomStep* requested = zoomStepByCode(RequestedZoom);
    const ZoomStep step{RequestedZoom, "", mode == 0, factor, requested ? requested->refusal : nullptr};
    const ViewSize v = zoomedSize(QSize(ImageWidth, ImageHeight), step);
    bool done = false;
    if (const auto refusal = zoomRefusal(step, v)) {
        showMessage(this, *refusal, MsgIcon::Warning);
        RequestedZoom = ZoomCode;
        zoomItem(*ui, ZoomCode)->setChecked(true);
    } else {
        ui->Image2->hide();
        ui->Image2->setZoomed(ui->Image1->picture(), QSize(int(v.width), int(v.height)));
        ui->ScrollBox1Contents->resize(int(v.width), int(v.height));
        if (RequestedZoom == ZoomCode) zoomItem(*ui, ZoomCode)->setChecked(true);
        done = true;
    }
    ui->Image2->show();
    if (done) {
        ResetScroll();
        ui->Image2->move(0, 0);
        setFramePos(QPoint(0, 0));
    }
}

QPoint TfrmMain::viewPos() const {
    return ui->Image2->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
}

QPoint TfrmMain::framePos() const {
    return ui->ShapeFrame->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
}

void TfrmMain::setFramePos(QPoint pos) {
    const QPoint contentsOrigin = ui->ScrollBox1Contents->mapTo(ui->ScrollBox1->viewport(), QPoint(0, 0));
    ui->ShapeFrame->move(pos - contentsOrigin);
    ui->ShapeFrame->raise();
    ShowUnitPreview();
}

QImage TfrmMain::FramePicture() const {
    SlotChoices choices = slotChoices();
    choices.dither = false;
    return buildSlotPicture(ui->Image1->picture(), choices);
}

SlotChoices TfrmMain::slotChoices() const {
    SlotChoices choices;
    choices.fill = fillState->fill;
    choices.dither = ui->mnuDither->isChecked();
    if (ui->mnuCaption->isChecked()) choices.caption = captionText(fillState->date.date);
    if (choices.fill == SlotFill::Fit && !ui->ShapeFrame->isHidden()) {
        const ZoomMapping& mapping = ui->Image2->mapping();
        choices.frame = SlotFrame{mapping.viewSize(), framePos() - viewPos(), mapping.sampling()};
    }
    return choices;
}

QImage TfrmMain::PictureToSend() const {
    // The one picture the command line builds too, from the same choices. Faces not found yet (a download
    // chosen while the thread still looks) are found here; the view shows the same once the thread is back.
    PhotoFillState& s = *fillState;
    const bool faces = s.fill == SlotFill::Crop || s.fill == SlotFill::Pair;
    if (faces && !s.subject) s.subject = findSubject(ui->Image1->picture());
    if (s.fill == SlotFill::Pair && !s.second.isNull() && !s.secondSubject)
        s.secondSubject = findSubject(s.second);
    return preparedPicture();
}

QImage TfrmMain::preparedPicture() const {
    const PhotoFillState& s = *fillState;
    const QImage& photo = ui->Image1->picture();
    QImage second = s.second;
    if (s.fill == SlotFill::Pair && second.isNull()) {
        // No right photo yet: the view shows the left half as it will be; nothing of it is sent.
        second = QImage(proto::PhotoWidth / 2, proto::PhotoHeight, QImage::Format_RGB32);
        second.fill(Qt::black);
    }
    return buildSlotPicture(photo, slotChoices(), s.subject.value_or(PhotoSubject{}), second,
                            s.secondSubject.value_or(PhotoSubject{}));
}

void TfrmMain::ShowUnitPreview() {
    PictureView* view = ui->Image2;
    if (fillPreviewing()) {
        // The picture to send, as the unit will show it: dithered it is already in the unit's colours.
        QImage shown = preparedPicture(); // while the faces are looked for, placed as without any
        if (!ui->mnuDither->isChecked()) toUnitColours(shown);
        view->setUnitColours(false);
        view->setPicture(shown);
        ui->ScrollBox1Contents->resize(shown.size());
        return;
    }
    view->setUnitColours(ui->mnuUnitColours->isChecked());
    // With dithering on (in the unit's colours) or the date on the photo, the part under the frame shows the
    // very picture that would be sent.
    const bool dithered = view->unitColours() && ui->mnuDither->isChecked();
    if ((dithered || ui->mnuCaption->isChecked()) && !ui->ShapeFrame->isHidden() && ImageWidth > 0) {
        QImage sent = FramePicture();
        if (dithered)
            sent = ditherToUnitColours(sent);
        else if (view->unitColours())
            toUnitColours(sent);
        view->setOverlay(sent, framePos() - viewPos());
    } else {
        view->setOverlay(QImage(), QPoint());
    }
}

void TfrmMain::ShowSendArea() {
    if (ImageWidth <= 0) {
        lblSendArea->clear();
        return;
    }
    const PhotoFillState& s = *fillState;
    const QSize photo(ImageWidth, ImageHeight);
    QString text;
    if (s.fill == SlotFill::Crop) {
        const QRect part =
            placeCrop(photo, largestOfShape(photo, QSize(proto::PhotoWidth, proto::PhotoHeight)),
                      s.subject.value_or(PhotoSubject{}));
        text = QStringLiteral("送信範囲: 写真の %1 x %2 ピクセル (左上 %3, %4) を切り抜いて 640 x 360 全面に")
                   .arg(part.width())
                   .arg(part.height())
                   .arg(part.x())
                   .arg(part.y());
    } else if (s.fill == SlotFill::Pair) {
        text = s.second.isNull() ? QStringLiteral("送信範囲: ") + msg::OpenSecondPhoto
                                 : QStringLiteral("送信範囲: 2枚の写真を 320 x 360 ずつ並べます");
    } else if (s.fill == SlotFill::Blur) {
        text = QStringLiteral("送信範囲: 写真全体 %1 x %2 ピクセルを 640 x 360 に合わせ、余白はぼかした写真")
                   .arg(ImageWidth)
                   .arg(ImageHeight);
    } else if (ui->ShapeFrame->isHidden()) {
        text = QStringLiteral("送信範囲: 写真全体 %1 x %2 ピクセルを 640 x 360 に合わせます")
                   .arg(ImageWidth)
                   .arg(ImageHeight);
    } else {
        const QRect covered = ui->Image2->mapping().photoRect(
            QRect(framePos() - viewPos(), QSize(proto::PhotoWidth, proto::PhotoHeight)));
        // What the frame covers, from the mapping the view and the download read through.
        text = QStringLiteral("送信範囲: 写真の %1 x %2 ピクセル (左上 %3, %4)")
                   .arg(covered.width())
                   .arg(covered.height())
                   .arg(covered.x())
                   .arg(covered.y());
    }
    if (s.searching) text += QStringLiteral("、顔を探しています…");
    if (ui->mnuCaption->isChecked()) {
        text += QStringLiteral("、日付 %1").arg(captionText(s.date.date));
        if (s.date.fromFile) text += QStringLiteral(" (撮影日時がないためファイルの更新日時)");
    }
    if (ui->mnuDither->isChecked()) text += QStringLiteral("、ディザリングあり");
    lblSendArea->setText(text);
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

void TfrmMain::ShapeFrameMouseUp() {
    FrameDragging = 0;
    ShowSendArea();
}

void TfrmMain::Image2MouseUp() {
    if (!ui->ShapeFrame->isHidden()) FrameDragging = 0;
    ShowSendArea();
}

bool TfrmMain::FrameKeyPress(const QKeyEvent* e) {
    if (ui->ShapeFrame->isHidden()) return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) return false;
    QPoint step;
    switch (e->key()) {
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    default:
        return false;
    }
    // Taken but ignored while the unit is waited for, as the mouse is.
    if (AwaitingReply || FrameDragging) return true;
    if (mods == Qt::ShiftModifier) step *= 10;
    setFramePos(frameAfterStep(framePos(), step, viewGeometry(*this)));
    ui->ScrollBox1->ensureWidgetVisible(ui->ShapeFrame, 0, 0);
    ShowSendArea();
    return true;
}

QPoint TfrmMain::cursorInScrollBox() const {
    return ui->ScrollBox1->viewport()->mapFromGlobal(QCursor::pos());
}

bool TfrmMain::photoEventFilter(QObject* watched, QEvent* e) {
    if (watched == ui->ScrollBox1->viewport() && e->type() == QEvent::Resize && lblFirstStart)
        lblFirstStart->setGeometry(ui->ScrollBox1->viewport()->rect());
    const bool frame = watched == ui->ShapeFrame, view = watched == ui->Image2;
    if (!frame && !view) return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        ui->Image2->setFocus(Qt::MouseFocusReason);
        frame ? ShapeFrameMouseDown(cursorInScrollBox()) : Image2MouseDown(cursorInScrollBox());
        return true;
    case QEvent::KeyPress:
        return view && FrameKeyPress(static_cast<QKeyEvent*>(e));
    case QEvent::MouseMove:
        ShapeFrameMouseMove(cursorInScrollBox(), static_cast<QMouseEvent*>(e)->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        frame ? ShapeFrameMouseUp() : Image2MouseUp();
        return true;
    case QEvent::Leave:
        if (frame) unsetCursor();
        return false;
    default:
        return false;
    }
}

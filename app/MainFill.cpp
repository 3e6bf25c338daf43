// The main window's choice of how the photo fills the slot, its preview as sent, the second photo of a pair
// and the date on the photo.
#include "Dialogs.h"
#include "FaceFinder.h"
#include "FileWait.h"
#include "ImageFormat.h"
#include "Main.h"
#include "Messages.h"
#include "PhotoFill.h"
#include "PhotoLoader.h"
#include "PhotoSlot.h"
#include "UnitColours.h"
#include "UserSettings.h"
#include "ZoomMapping.h"
#include "ui_Main.h"

#include <QActionGroup>
#include <QLabel>
#include <QPointer>
#include <QThread>

namespace {

const QString kFillKey = QStringLiteral("view/fill");
const QString kCaptionKey = QStringLiteral("view/caption");

struct FillItem {
    SlotFill fill;
    const char* name; ///< as the settings and `kestrova-cli photo --fill` say it
    QAction* Ui::TfrmMain::*item;
};
constexpr FillItem kFillItems[] = {
    {SlotFill::Fit, "fit", &Ui::TfrmMain::mnuFillFit},
    {SlotFill::Crop, "crop", &Ui::TfrmMain::mnuFillCrop},
    {SlotFill::Pair, "pair", &Ui::TfrmMain::mnuFillPair},
    {SlotFill::Blur, "blur", &Ui::TfrmMain::mnuFillBlur},
};

bool placesOnFaces(SlotFill fill) {
    return fill == SlotFill::Crop || fill == SlotFill::Pair;
}

} // namespace

void TfrmMain::setUpFill() {
    fillState = std::make_shared<PhotoFillState>();
    auto* group = new QActionGroup(this);
    const QString stored = userSettings()->value(kFillKey, QStringLiteral("fit")).toString();
    for (const FillItem& f : kFillItems) {
        QAction* a = (*ui).*f.item;
        group->addAction(a);
        if (stored == QLatin1String(f.name)) {
            a->setChecked(true);
            fillState->fill = f.fill;
        }
    }
    connect(group, &QActionGroup::triggered, this, [this](QAction* chosen) {
        for (const FillItem& f : kFillItems)
            if ((*ui).*f.item == chosen) {
                fillState->fill = f.fill;
                userSettings()->setValue(kFillKey, QString::fromLatin1(f.name));
            }
        applyFill();
    });
    ui->mnuCaption->setChecked(userSettings()->value(kCaptionKey, false).toBool());
    connect(ui->mnuCaption, &QAction::toggled, this, [this](bool on) {
        userSettings()->setValue(kCaptionKey, on);
        ShowUnitPreview();
        ShowSendArea();
    });
    connect(ui->mnuOpenSecond, &QAction::triggered, this, &TfrmMain::OpenSecondPhoto);
    applyFillControls();
}

int TfrmMain::fillChoice() const {
    return int(fillState->fill);
}

bool TfrmMain::fillPreviewing() const {
    return fillState && fillState->previewing;
}

void TfrmMain::applyFillControls() {
    const bool prepared = fillPreviewing();
    // The zoom and the frame belong to 全体を表示: the other fills place their own parts.
    for (QAction* a : {ui->N12p5, ui->N25, ui->N50, ui->N100, ui->N200})
        a->setEnabled(!prepared);
    ui->mnuAutoPlace->setEnabled(!prepared && !AutoPlaceRunning);
    ui->mnuOpenSecond->setEnabled(fillState->fill == SlotFill::Pair);
    if (prepared) ui->spdBtnFrame->setEnabled(false);
}

void TfrmMain::applyFill() {
    PhotoFillState& s = *fillState;
    if (s.fill == SlotFill::Fit || ImageWidth <= 0) {
        if (s.previewing) {
            // Back to the photo at the zoom it had, and the frame as it was.
            s.previewing = false;
            const ZoomStep* step = zoomStepByCode(ZoomCode);
            const ViewSize v = zoomedSize(QSize(ImageWidth, ImageHeight), *step);
            ui->Image2->setZoomed(ui->Image1->picture(), QSize(int(v.width), int(v.height)));
            ui->ScrollBox1Contents->resize(int(v.width), int(v.height));
            ui->ShapeFrame->setVisible(s.frameWasShown);
            ui->spdBtnFrame->setEnabled(ImageWidth > 0 && ui->spdBtnOpen->isEnabled());
        }
        applyFillControls();
        ShowUnitPreview();
        ShowSendArea();
        return;
    }
    if (!s.previewing) {
        s.previewing = true;
        s.frameWasShown = !ui->ShapeFrame->isHidden();
        ui->ShapeFrame->hide();
    }
    applyFillControls();
    findFillSubjects();
    ShowUnitPreview();
    ShowSendArea();
}

void TfrmMain::findFillSubjects() {
    PhotoFillState& s = *fillState;
    if (s.searching || !placesOnFaces(s.fill)) return;
    const bool first = !s.subject,
               second = s.fill == SlotFill::Pair && !s.second.isNull() && !s.secondSubject;
    if (!first && !second) return;
    s.searching = true;
    const QImage photo = first ? ui->Image1->picture() : QImage();
    const QImage right = second ? s.second : QImage();
    // As 自動配置: found on a thread of its own, the answer handed to this thread and dropped when the
    // window or a photo has changed meanwhile.
    const QPointer<TfrmMain> window(this);
    QThread* search = QThread::create([window, photo, right] {
        const PhotoSubject a = photo.isNull() ? PhotoSubject{} : findSubject(photo);
        const PhotoSubject b = right.isNull() ? PhotoSubject{} : findSubject(right);
        QMetaObject::invokeMethod(
            qApp,
            [window, a, b, key = photo.cacheKey(), rightKey = right.cacheKey(), hasA = !photo.isNull(),
             hasB = !right.isNull()] {
                if (!window) return;
                PhotoFillState& s = *window->fillState;
                s.searching = false;
                if (hasA && window->ui->Image1->picture().cacheKey() == key) s.subject = a;
                if (hasB && s.second.cacheKey() == rightKey) s.secondSubject = b;
                window->applyFill();
            },
            Qt::QueuedConnection);
    });
    connect(search, &QThread::finished, search, &QObject::deleteLater);
    search->start();
}

bool TfrmMain::readPhotoFile(const QString& path, LoadedPicture* photo) {
    *photo = loadPicture(path, PictureUse::Photo, fileReadWait(this));
    if (photo->stopped) return false; // the owner stopped the wait, or closes the window
    if (!photo->ok()) {
        showMessage(this, photo->error, photo->tooLarge ? MsgIcon::Warning : MsgIcon::Error);
        return false;
    }
    if (const auto refusal = photoRefusal(photo->image.size())) {
        showMessage(this, *refusal, MsgIcon::Warning);
        return false;
    }
    return true;
}

void TfrmMain::OpenSecondPhoto() {
    const QString path = dialogs().openFile(this, photoDialogFilter(), QString());
    if (path.isEmpty()) return;
    LoadedPicture photo;
    if (!readPhotoFile(path, &photo)) return;
    fillState->second = photo.image;
    fillState->secondSubject.reset();
    applyFill();
}

bool TfrmMain::fillLacksSecond() const {
    return fillState->fill == SlotFill::Pair && fillState->second.isNull();
}

// The main window's fill choice beyond what the user-level row covers: the choice and the date remembered
// across starts, the zoom and the frame given back as they were by 全体を表示, the fitted photo's bytes
// unchanged, and a new photo opened under a prepared fill shown at once as it will be sent.
#include "FaceFinder.h"
#include "Main.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "PhotoCaption.h"
#include "SlotPicture.h"
#include "UnitColours.h"
#include "UserSettings.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestPhotoFill : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;
    QImage photo;

    QString file() const { return dir.filePath("portrait.bmp"); }

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        photo = QImage(1440, 1920, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x / 6, y / 8, (x + y) % 256));
        QVERIFY(photo.save(file(), "BMP"));
    }

    // 全体を表示 is today's picture; a prepared fill and back gives the zoom and the frame as they were.
    void fitAsEver() {
        TfrmMain* w = f.start("sim", true);
        const MainWindowTesting ui = w->testing();
        QVERIFY(ui.fillItem(SlotFill::Fit)->isChecked());
        QVERIFY(w->LoadPhotoFile(file()));
        QCOMPARE(w->PictureToSend(), FitPicture(photo));
        ui.zoomItem(50)->setChecked(true);
        w->chgScale(ui.zoomItem(50));
        w->ToggleFrame();
        w->setFramePos(w->viewPos() + QPoint(40, 30));
        const QImage framed = w->PictureToSend();

        ui.fillItem(SlotFill::Blur)->trigger();
        QVERIFY(ui.sendFrame()->isHidden() && !ui.frameButton()->isEnabled() &&
                !ui.zoomItem(50)->isEnabled());
        SlotChoices blur;
        blur.fill = SlotFill::Blur;
        QCOMPARE(w->PictureToSend(), buildSlotPicture(photo, blur));

        ui.fillItem(SlotFill::Fit)->trigger();
        QCOMPARE(ui.photoView()->size(), QSize(720, 960));
        QVERIFY(ui.sendFrame()->isVisible() && ui.frameButton()->isEnabled() && ui.zoomItem(50)->isEnabled());
        QCOMPARE(w->framePos() - w->viewPos(), QPoint(40, 30));
        QCOMPARE(w->PictureToSend(), framed);
    }

    // 撮影日を入れる with the frame: the part under the frame shows the date as it will be sent, in the
    // photo's colours or the unit's.
    void dateUnderTheFrame_data() {
        QTest::addColumn<bool>("unitColours");
        QTest::newRow("the photo's colours") << false;
        QTest::newRow("the unit's colours") << true;
    }
    void dateUnderTheFrame() {
        QFETCH(bool, unitColours);
        TfrmMain* w = f.start("sim", true);
        const MainWindowTesting ui = w->testing();
        QVERIFY(w->LoadPhotoFile(file()));
        w->ToggleFrame();
        w->setFramePos(w->viewPos() + QPoint(200, 700));
        ui.unitColoursItem()->setChecked(unitColours);
        ui.captionItem()->setChecked(true);
        const QString date = captionText(QFileInfo(file()).lastModified().date());
        QVERIFY(w->lblSendArea->text().contains(date));
        QImage sent = w->PictureToSend();
        QCOMPARE(sent, w->FramePicture());
        QVERIFY(sent != photo.copy(200, 700, 640, 360));
        if (unitColours) toUnitColours(sent);
        const QRect frame(w->framePos() - w->viewPos(), QSize(640, 360));
        QCOMPARE(ui.photoView()->grab(frame).toImage().convertToFormat(QImage::Format_RGB32), sent);
        ui.captionItem()->setChecked(false);
        QImage under = photo.copy(200, 700, 640, 360);
        if (unitColours) toUnitColours(under);
        QCOMPARE(ui.photoView()->grab(frame).toImage().convertToFormat(QImage::Format_RGB32), under);
        ui.unitColoursItem()->setChecked(false);
    }

    // Remembered: the next start has 切り抜いて全面 and 撮影日を入れる, and a photo opened shows the picture
    // to send (its date the file's time) without the zoom or the frame.
    void remembered() {
        TfrmMain* w = f.start("sim", true);
        w->testing().fillItem(SlotFill::Crop)->trigger();
        w->testing().captionItem()->setChecked(true);
        f.window.reset();
        w = f.start("sim", true);
        const MainWindowTesting ui = w->testing();
        QVERIFY(ui.fillItem(SlotFill::Crop)->isChecked() && ui.captionItem()->isChecked());
        QVERIFY(w->LoadPhotoFile(file()));
        QCOMPARE(ui.photoView()->size(), QSize(640, 360));
        QVERIFY(ui.sendFrame()->isHidden() && !ui.zoomItem(100)->isEnabled() &&
                !ui.autoPlaceItem()->isEnabled());
        SlotChoices crop;
        crop.fill = SlotFill::Crop;
        crop.caption = captionText(QFileInfo(file()).lastModified().date());
        QImage expected = buildSlotPicture(photo, crop, findSubject(photo));
        QCOMPARE(w->PictureToSend(), expected);
        toUnitColours(expected);
        QTRY_COMPARE_WITH_TIMEOUT(ui.photoView()->picture(), expected, 10000);
        ui.fillItem(SlotFill::Fit)->trigger();
        ui.captionItem()->setChecked(false);
        QCOMPARE(userSettings()->value(QStringLiteral("view/fill")).toString(), QStringLiteral("fit"));
        QCOMPARE(userSettings()->value(QStringLiteral("view/caption")).toBool(), false);
    }
};

QTEST_MAIN(TestPhotoFill)
#include "tst_photofill.moc"

// 自動配置 in the main window: the frame placed on the face of a photograph (found off the window's thread),
// the picture to send read under it, and the setting that places the frame when a photo opens.
#include "Main.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "UserSettings.h"

#include <QTemporaryDir>
#include <QTest>

class TestAutoPlace : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;
    QImage astronaut;
    // The fixture's face boxed by eye (92,58 68 x 70), at three times its size.
    const QRect face{276, 174, 204, 210};

    // The frame's top left in the photo, from the picture the window would send (at 100 % it is a copy);
    // searched near the placement centred on the face, as the detector's box differs by a few pixels.
    QPoint sentFrom(TfrmMain* w) const {
        const QImage sent = w->PictureToSend();
        const QPoint centred(face.center().x() - 320, face.center().y() - 180);
        for (int y = centred.y() - 16; y <= centred.y() + 16; ++y)
            for (int x = centred.x() - 16; x <= centred.x() + 16; ++x)
                if (sent == astronaut.copy(x, y, 640, 360)) return QPoint(x, y);
        return QPoint(-1, -1);
    }

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        const QImage small(QFINDTESTDATA("../picture/fixtures/astronaut-portrait.jpg"));
        QVERIFY(!small.isNull());
        astronaut = small.scaled(900, 1200, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        QVERIFY(astronaut.save(dir.filePath("astronaut.bmp"), "BMP"));
    }

    void onTheFace() {
        TfrmMain* w = f.start("sim", true);
        QVERIFY(w->LoadPhotoFile(dir.filePath("astronaut.bmp")));
        const MainWindowTesting controls = w->testing();
        QVERIFY(controls.sendFrame()->isHidden()); // the whole photo is fitted until the frame is placed
        controls.autoPlaceItem()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(controls.sendFrame()->isVisible() && controls.autoPlaceItem()->isEnabled(),
                                 10000);
        const QPoint at = sentFrom(w);
        QVERIFY2(at.x() >= 0, "the frame is not centred on the face");
        QVERIFY(QRect(at, QSize(640, 360)).contains(face));
    }

    void whenThePhotoOpens() {
        userSettings()->setValue(QStringLiteral("view/autoPlaceFrame"), true);
        TfrmMain* w = f.start("sim", true);
        const MainWindowTesting controls = w->testing();
        QVERIFY(controls.autoPlaceAtOpenItem()->isChecked());
        QVERIFY(w->LoadPhotoFile(dir.filePath("astronaut.bmp")));
        QTRY_VERIFY_WITH_TIMEOUT(controls.sendFrame()->isVisible() && controls.autoPlaceItem()->isEnabled(),
                                 10000);
        QVERIFY(sentFrom(w).x() >= 0);
        controls.autoPlaceAtOpenItem()->setChecked(false);
        QCOMPARE(userSettings()->value(QStringLiteral("view/autoPlaceFrame")).toBool(), false);
    }
};

QTEST_MAIN(TestAutoPlace)
#include "tst_autoplace.moc"

// The photo view as the window paints it: each zoom step drawn from the photo through the mapping, equal to
// the stretched copy it used to hold; the unit's colours and the dithered frame; the status line.
#include "MainFixture.h"
#include "UnitColours.h"
#include "ui_Main.h"

#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

QImage testPhoto(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF));
    return img;
}

QAction* zoomItem(TfrmMain* w, int code) {
    switch (code) {
    case -2:
        return w->ui->N12p5;
    case -1:
        return w->ui->N25;
    case 0:
        return w->ui->N50;
    case 2:
        return w->ui->N200;
    default:
        return w->ui->N100;
    }
}

// What the view painted in `area`: its own pixels, as the screen gets them.
QImage painted(TfrmMain* w, const QRect& area) {
    return w->ui->Image2->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPhotoView : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;
    QImage source;

    TfrmMain* opened() {
        TfrmMain* w = f.start("sim", false);
        w->show();
        if (!w->LoadPhotoFile(dir.filePath("photo.bmp"))) return nullptr;
        return w;
    }

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        source = testPhoto(2563, 1441); // odd: no step divides it
        QVERIFY(source.save(dir.filePath("photo.bmp"), "BMP"));
    }
    void cleanup() {
        f.window.reset();
        f.dialogs.boxes.clear();
    }

    void stepsPaintTheStretchedCopy_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QRect>("area");
        for (int code : {-1, 0, 1, 2}) {
            QTest::addRow("code %d, top left", code) << code << QRect(0, 0, 300, 200);
            QTest::addRow("code %d, odd inner area", code) << code << QRect(131, 77, 257, 129);
        }
    }
    void stepsPaintTheStretchedCopy() {
        QFETCH(int, code);
        QFETCH(QRect, area);
        TfrmMain* w = opened();
        QVERIFY(w);
        QAction* item = zoomItem(w, code);
        item->setChecked(true);
        w->chgScale(item);
        QCOMPARE(w->ZoomCode, code);
        const QSize view = code == 2   ? source.size() * 2
                           : code == 1 ? source.size()
                                       : QSize(source.width() >> -(code - 1), source.height() >> -(code - 1));
        QCOMPARE(w->ui->Image2->size(), view);
        QCOMPARE(painted(w, area),
                 source.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area));
        QCOMPARE(f.dialogs.boxes.size(), 0);
    }

    // At 200 % a photo 20000 pixels wide gives a view 40000 wide, past the 16-bit coordinates of a window
    // system: scrolled to either edge, the window still shows, and the frame still sends, what the mapping
    // says (each view pixel the photo pixel at half its coordinates).
    void wideViewPaintsAndSendsPast16Bits_data() {
        QTest::addColumn<bool>("farRight");
        QTest::newRow("left edge") << false;
        QTest::newRow("right edge") << true;
    }
    void wideViewPaintsAndSendsPast16Bits() {
        QFETCH(bool, farRight);
        const QImage wide = testPhoto(20000, 400);
        QVERIFY(wide.save(dir.filePath("wide.bmp"), "BMP"));
        TfrmMain* w = f.start("sim", false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->LoadPhotoFile(dir.filePath("wide.bmp")));
        w->chgScale(w->ui->N200);
        QCOMPARE(w->ZoomCode, 2);
        QCOMPARE(f.dialogs.boxes.size(), 0);
        QCOMPARE(w->ui->Image2->size(), QSize(40000, 800));

        QCoreApplication::processEvents(); // the scroll bars settle
        QScrollBar* bar = w->ui->ScrollBox1->horizontalScrollBar();
        QWidget* viewport = w->ui->ScrollBox1->viewport();
        QCOMPARE(bar->maximum(), 40000 - viewport->width());
        // Scrolled there as a user does, in steps the window moves what it shows and paints the strip it
        // uncovers.
        const int end = farRight ? bar->maximum() : 0;
        bar->setValue(farRight ? end - 20000 : 20000);
        QCoreApplication::processEvents();
        bar->setValue(farRight ? end - 123 : 123);
        QCoreApplication::processEvents();
        bar->setValue(end);
        QCoreApplication::processEvents();
        QCOMPARE(w->viewPos().x(), farRight ? viewport->width() - 40000 : 0);

        // What the window system got: the window's own pixels under the viewport.
        auto expected = [&](const QRect& area) { // area in view coordinates
            QImage out(area.size(), QImage::Format_RGB32);
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    out.setPixel(x, y, wide.pixel((area.x() + x) / 2, (area.y() + y) / 2));
            return out;
        };
        const QRect inWindow(viewport->mapTo(w, QPoint(0, 0)), viewport->size());
        const QImage shown =
            w->screen()
                ->grabWindow(w->winId(), inWindow.x(), inWindow.y(), inWindow.width(), inWindow.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, expected(QRect(-w->viewPos(), viewport->size())));

        // The frame at the viewport's right edge sends the pixels under it.
        w->ToggleFrame();
        const QPoint frameAt(viewport->width() - 640, 0);
        w->setFramePos(frameAt);
        QCOMPARE(w->framePos(), frameAt);
        QCOMPARE(w->PictureToSend(), expected(QRect(frameAt - w->viewPos(), QSize(640, 360))));
    }

    void unitColoursPreview() {
        TfrmMain* w = opened();
        QVERIFY(w);
        w->chgScale(w->ui->N200);
        const QRect area(10, 10, 200, 120);
        const QImage plain = painted(w, area);
        w->ui->mnuUnitColours->setChecked(true);
        QImage shown = plain;
        toUnitColours(shown);
        QCOMPARE(painted(w, area), shown);
        QVERIFY(shown != plain);

        // With dithering on, the frame shows the picture that would be sent; outside it stays packed.
        w->ToggleFrame();
        w->setFramePos(QPoint(40, 30));
        w->ui->mnuDither->setChecked(true);
        const QImage sent = w->PictureToSend();
        QCOMPARE(sent, ditherToUnitColours(w->FramePicture()));
        QCOMPARE(painted(w, QRect(40, 30, 640, 360)), sent);
        QImage outside = w->ui->Image2->viewPixels(QRect(0, 0, 40, 30));
        toUnitColours(outside);
        QCOMPARE(painted(w, QRect(0, 0, 40, 30)), outside);

        // Off again: the photo's own colours, and the download sends them unchanged.
        w->ui->mnuUnitColours->setChecked(false);
        w->ui->mnuDither->setChecked(false);
        QCOMPARE(painted(w, area), plain);
        QCOMPARE(w->PictureToSend(), w->FramePicture());
    }

    void statusTellsTheFramesPhotoPixels_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("framed");
        QTest::addColumn<QString>("text");
        QTest::newRow("100 %") << 1 << true
                               << QStringLiteral("送信範囲: 写真の 640 x 360 ピクセル (左上 0, 0)");
        QTest::newRow("200 %") << 2 << true
                               << QStringLiteral("送信範囲: 写真の 320 x 180 ピクセル (左上 0, 0)");
        QTest::newRow("50 %, odd photo")
            << 0 << true << QStringLiteral("送信範囲: 写真の 1279 x 719 ピクセル (左上 1, 1)");
        QTest::newRow("frame hidden")
            << 1 << false
            << QStringLiteral("送信範囲: 写真全体 2563 x 1441 ピクセルを 640 x 360 に合わせます");
    }
    void statusTellsTheFramesPhotoPixels() {
        QFETCH(int, code);
        QFETCH(bool, framed);
        QFETCH(QString, text);
        TfrmMain* w = opened();
        QVERIFY(w);
        if (framed) w->ToggleFrame();
        QAction* item = zoomItem(w, code);
        item->setChecked(true);
        w->chgScale(item);
        QCOMPARE(w->lblSendArea->text(), text);
        w->ui->mnuDither->setChecked(true);
        QCOMPARE(w->lblSendArea->text(), text + QStringLiteral("、ディザリングあり"));
    }
};

QTEST_MAIN(TestPhotoView)
#include "tst_photoview.moc"

// The photo view as the window paints it: each zoom step drawn from the photo through the mapping, reduced
// views averaged (a box filter) or, with なめらかに縮小 off, equal to the stretched copy it used to hold; the
// unit's colours and the dithered frame; the status line; the first-start line.
#include "BoxFilter.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "UnitColours.h"

#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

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
        return w->testing().zoomItem(12.5);
    case -1:
        return w->testing().zoomItem(25);
    case 0:
        return w->testing().zoomItem(50);
    case 2:
        return w->testing().zoomItem(200);
    default:
        return w->testing().zoomItem(100);
    }
}

// What the view painted in `area`: its own pixels, as the screen gets them.
QImage painted(TfrmMain* w, const QRect& area) {
    return w->testing().photoView()->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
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

    // Each step painted: below 100 % the box filter while なめらかに縮小 is checked (as it is at start), the
    // stretched copy once it is unchecked; at 100 % and 200 % the stretched copy either way. The frame sends
    // what is painted.
    void stepsPaint_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("smooth");
        for (int code : {-1, 0, 1, 2})
            for (bool smooth : {true, false}) {
                const char* how = smooth ? "smooth" : "dropped";
                QTest::addRow("code %d, %s, top left", code, how) << code << QRect(0, 0, 300, 200) << smooth;
                QTest::addRow("code %d, %s, odd inner area", code, how)
                    << code << QRect(131, 77, 257, 129) << smooth;
            }
    }
    void stepsPaint() {
        QFETCH(int, code);
        QFETCH(QRect, area);
        QFETCH(bool, smooth);
        TfrmMain* w = opened();
        QVERIFY(w);
        QVERIFY(w->testing().smoothItem()->isChecked());
        w->testing().smoothItem()->setChecked(smooth);
        QAction* item = zoomItem(w, code);
        item->setChecked(true);
        w->chgScale(item);
        QCOMPARE(w->ZoomCode, code);
        const QSize view = code == 2   ? source.size() * 2
                           : code == 1 ? source.size()
                                       : QSize(source.width() >> -(code - 1), source.height() >> -(code - 1));
        QCOMPARE(w->testing().photoView()->size(), view);
        const QImage expected =
            smooth && code < 1
                ? boxFiltered(source, view, area)
                : source.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area);
        QCOMPARE(painted(w, area), expected);
        // The frame a little in, where the view leaves room.
        const QRect frame(QPoint(std::min(3, view.width() - 640), std::min(5, view.height() - 360)),
                          QSize(640, 360));
        w->ToggleFrame();
        w->setFramePos(frame.topLeft());
        QCOMPARE(w->PictureToSend(),
                 smooth && code < 1
                     ? boxFiltered(source, view, frame)
                     : source.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(frame));
        QCOMPARE(f.dialogs.boxes.size(), 0);
        w->testing().smoothItem()->setChecked(true); // as the next row expects to start
    }

    // The choice outlives the window: unchecked, the next start keeps it unchecked and drops pixels.
    void smoothChoiceIsRemembered() {
        TfrmMain* w = opened();
        QVERIFY(w);
        QVERIFY(w->testing().smoothItem()->isChecked());
        QCOMPARE(w->testing().photoView()->mapping().sampling(), ZoomSampling::Average);
        w->testing().smoothItem()->setChecked(false);
        QCOMPARE(w->testing().photoView()->mapping().sampling(), ZoomSampling::Drop);
        f.window.reset();
        w = opened();
        QVERIFY(w);
        QVERIFY(!w->testing().smoothItem()->isChecked());
        w->chgScale(w->testing().zoomItem(50));
        QCOMPARE(w->testing().photoView()->mapping().sampling(), ZoomSampling::Drop);
        w->testing().smoothItem()->setChecked(true);
        f.window.reset();
        w = opened();
        QVERIFY(w);
        QVERIFY(w->testing().smoothItem()->isChecked());
        QCOMPARE(w->testing().photoView()->mapping().sampling(), ZoomSampling::Average);
    }

    // The unit's colours and the dither work on the averaged picture.
    void unitColoursAfterAveraging() {
        TfrmMain* w = opened();
        QVERIFY(w);
        w->chgScale(w->testing().zoomItem(50));
        w->ToggleFrame();
        w->setFramePos(QPoint(21, 13));
        w->testing().unitColoursItem()->setChecked(true);
        w->testing().ditherItem()->setChecked(true);
        const QImage averaged = boxFiltered(source, QSize(1281, 720), QRect(21, 13, 640, 360));
        QCOMPARE(w->PictureToSend(), ditherToUnitColours(averaged));
        QImage shown = boxFiltered(source, QSize(1281, 720), QRect(0, 0, 20, 12));
        toUnitColours(shown);
        QCOMPARE(painted(w, QRect(0, 0, 20, 12)), shown);
    }

    // Until a photo is open the empty view says how to open one, in the window's colours; then it is gone.
    void firstStartLine() {
        TfrmMain* w = f.start("sim", false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QLabel* line = w->lblFirstStart;
        QVERIFY(line && line->isVisible());
        QVERIFY(line->text().contains(QStringLiteral("開く")));
        QVERIFY(line->text().contains(QStringLiteral("Ctrl+O")));
        QVERIFY(line->text().contains(QStringLiteral("ドロップ")));
        QCOMPARE(line->palette().color(QPalette::WindowText), w->palette().color(QPalette::WindowText));
        // One line, all of it inside the empty view.
        const QRect viewport = w->testing().photoScroller()->viewport()->rect();
        QCOMPARE(line->geometry(), viewport);
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) < viewport.width());
        QVERIFY(w->LoadPhotoFile(dir.filePath("photo.bmp")));
        QVERIFY(!line->isVisible());
    }

    // The status line is drawn in one font: its digits in the face of the Japanese around them.
    void statusLineInOneFont() {
        TfrmMain* w = opened();
        QVERIFY(w);
        w->ToggleFrame();
        w->chgScale(w->testing().zoomItem(25));
        for (const QString& text : {w->lblSendArea->text(), w->lblFirstStart->text()}) {
            QTextLayout layout(text, w->lblSendArea->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QSet<QString> families;
            for (const QGlyphRun& run : layout.glyphRuns())
                families.insert(run.rawFont().familyName());
            QCOMPARE(families.size(), 1);
        }
        QCOMPARE(w->lblFirstStart->font(), w->lblSendArea->font());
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
        w->chgScale(w->testing().zoomItem(200));
        QCOMPARE(w->ZoomCode, 2);
        QCOMPARE(f.dialogs.boxes.size(), 0);
        QCOMPARE(w->testing().photoView()->size(), QSize(40000, 800));

        QCoreApplication::processEvents(); // the scroll bars settle
        QScrollBar* bar = w->testing().photoScroller()->horizontalScrollBar();
        QWidget* viewport = w->testing().photoScroller()->viewport();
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
        w->chgScale(w->testing().zoomItem(200));
        const QRect area(10, 10, 200, 120);
        const QImage plain = painted(w, area);
        w->testing().unitColoursItem()->setChecked(true);
        QImage shown = plain;
        toUnitColours(shown);
        QCOMPARE(painted(w, area), shown);
        QVERIFY(shown != plain);

        // With dithering on, the frame shows the picture that would be sent; outside it stays packed.
        w->ToggleFrame();
        w->setFramePos(QPoint(40, 30));
        w->testing().ditherItem()->setChecked(true);
        const QImage sent = w->PictureToSend();
        QCOMPARE(sent, ditherToUnitColours(w->FramePicture()));
        QCOMPARE(painted(w, QRect(40, 30, 640, 360)), sent);
        QImage outside = w->testing().photoView()->viewPixels(QRect(0, 0, 40, 30));
        toUnitColours(outside);
        QCOMPARE(painted(w, QRect(0, 0, 40, 30)), outside);

        // Off again: the photo's own colours, and the download sends them unchanged.
        w->testing().unitColoursItem()->setChecked(false);
        w->testing().ditherItem()->setChecked(false);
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
        // 2563 x 1441 at 50 % is 1281 x 720: 640 * 2563 / 1281 = 1280, 360 * 1441 / 720 = 720.
        QTest::newRow("50 %, odd photo")
            << 0 << true << QStringLiteral("送信範囲: 写真の 1280 x 720 ピクセル (左上 0, 0)");
        // At 25 % the view is 640 x 360: the frame covers the whole photo.
        QTest::newRow("25 %, odd photo")
            << -1 << true << QStringLiteral("送信範囲: 写真の 2563 x 1441 ピクセル (左上 0, 0)");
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
        w->testing().ditherItem()->setChecked(true);
        QCOMPARE(w->lblSendArea->text(), text + QStringLiteral("、ディザリングあり"));
    }
};

QTEST_MAIN(TestPhotoView)
#include "tst_photoview.moc"

// Pixel words, the block stream in each of its variants, and the fit into a photo slot.
#include "Flags.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "PixelStream.h"
#include "ScriptedDriver.h"
#include "SharedFlags.h"
#include "WireBytes.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

enum Variant { Photo, Tool, BulkParts, BulkDemo };

QImage noise(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng->generate() | 0xFF000000u);
    return img.convertToFormat(format);
}

} // namespace

class TestPixelStream : public QObject {
    Q_OBJECT

    ScriptedDriver* drv = nullptr;
    std::unique_ptr<TFtdiUSB> usb;

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 50;
        auto d = std::make_unique<ScriptedDriver>();
        drv = d.get();
        usb = std::make_unique<TFtdiUSB>(std::move(d));
        QCOMPARE(usb->OpenDevice(), 0);
    }

    void pack_data() {
        QTest::addColumn<int>("r");
        QTest::addColumn<int>("g");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("word");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("red") << 255 << 0 << 0 << 0x001F << QByteArray("\x1F\x00", 2);
        QTest::newRow("green") << 0 << 255 << 0 << 0x07E0 << QByteArray("\xE0\x07", 2);
        QTest::newRow("blue") << 0 << 0 << 255 << 0xF800 << QByteArray("\x00\xF8", 2);
        QTest::newRow("white") << 255 << 255 << 255 << 0xFFFF << QByteArray("\xFF\xFF", 2);
        QTest::newRow("black") << 0 << 0 << 0 << 0x0000 << QByteArray("\x00\x00", 2);
        QTest::newRow("7,3,7 drops to 0") << 7 << 3 << 7 << 0x0000 << QByteArray("\x00\x00", 2);
        QTest::newRow("8,4,8 lowest step") << 8 << 4 << 8 << 0x0821 << QByteArray("\x21\x08", 2);
    }

    void pack() {
        QFETCH(int, r);
        QFETCH(int, g);
        QFETCH(int, b);
        QFETCH(int, word);
        QFETCH(QByteArray, wire);
        QCOMPARE(int(PackPixel(uint8_t(r), uint8_t(g), uint8_t(b))), word);
        // A one-pixel picture goes out as exactly these two bytes (a short block, no reply read).
        QImage one(1, 1, QImage::Format_RGB32);
        one.setPixel(0, 0, qRgb(r, g, b));
        const StreamResult res = SendPixelStream(*usb, one, 64, bulkPartsStreamVariant(nullptr));
        QCOMPARE(res.shortBytes, 2);
        QCOMPARE(drv->written(), wire);
    }

    // Row 0 first, left to right, whatever the picture's pixel format.
    void pixelOrder_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QImage::Format_RGB32);
        QTest::newRow("RGB888") << int(QImage::Format_RGB888);
        QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
        QTest::newRow("RGB16 converted") << int(QImage::Format_RGB16);
    }

    void pixelOrder() {
        QFETCH(int, format);
        const QImage picture = noise(37, 9, QImage::Format(format)); // 333 pixels: 5 blocks and 13 pixels
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.feed("OK\r"); };
        const StreamResult res = SendPixelStream(*usb, picture, 64, bulkPartsStreamVariant(nullptr));
        QCOMPARE(res.blocksSent, 5);
        QCOMPARE(res.shortBytes, 26);
        QCOMPARE(drv->written(), wireBytes(picture));
    }

    void variants_data() {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("blockPixels");
        QTest::addColumn<QByteArray>("answer");    // reply to every block
        QTest::addColumn<int>("oddBlock");         // 1-based block that gets oddAnswer instead
        QTest::addColumn<QByteArray>("oddAnswer"); // empty: no answer at all
        QTest::addColumn<int>("stopAtBlock");      // StopRequested set when this block is written
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("shortBytes");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("awaitingAfter");
        QTest::addColumn<int>("refusedAt"); // the block the unit refused with a line (onRefused not called)

        const QByteArray ok("OK\r"), x("X\r");
        QTest::newRow("photo 640x360")
            << int(Photo) << 640 << 360 << 128 << ok << 0 << ok << 0 << 1800 << 0 << 0 << false << 0 << 0;
        QTest::newRow("photo refused 5th")
            << int(Photo) << 640 << 360 << 128 << ok << 5 << x << 0 << 5 << 0 << 0 << false << 0 << 5;
        QTest::newRow("photo 3rd lost") << int(Photo) << 640 << 360 << 128 << ok << 3 << QByteArray() << 0
                                        << 3 << 0 << 1 << false << 0 << 0;
        QTest::newRow("photo stop at 10th")
            << int(Photo) << 640 << 360 << 128 << ok << 0 << ok << 10 << 10 << 0 << 0 << true << 0 << 0;
        QTest::newRow("photo refused wins over stop")
            << int(Photo) << 640 << 360 << 128 << ok << 10 << x << 10 << 10 << 0 << 0 << false << 0 << 10;
        QTest::newRow("photo drops a tail")
            << int(Photo) << 10 << 10 << 64 << ok << 0 << ok << 0 << 1 << 0 << 0 << false << 0 << 0;
        QTest::newRow("photo 0x0") << int(Photo) << 0 << 0 << 128 << ok << 0 << ok << 0 << 0 << 0 << 0
                                   << false << 0 << 0;
        QTest::newRow("part 10x10") << int(Tool) << 10 << 10 << 64 << ok << 0 << ok << 0 << 1 << 72 << 0
                                    << false << 1 << 0;
        QTest::newRow("part 64 pixels")
            << int(Tool) << 8 << 8 << 64 << ok << 0 << ok << 0 << 1 << 0 << 0 << false << 1 << 0;
        QTest::newRow("part 18x30") << int(Tool) << 18 << 30 << 64 << ok << 0 << ok << 0 << 8 << 56 << 0
                                    << false << 1 << 0;
        QTest::newRow("part all refused")
            << int(Tool) << 100 << 30 << 64 << x << 0 << x << 0 << 46 << 112 << 0 << false << 1 << 0;
        QTest::newRow("part stop at 10th")
            << int(Tool) << 100 << 30 << 64 << ok << 0 << ok << 10 << 10 << 0 << 0 << true << 1 << 0;
        QTest::newRow("part 0x0") << int(Tool) << 0 << 0 << 64 << ok << 0 << ok << 0 << 0 << 0 << 0 << false
                                  << 1 << 0;
        QTest::newRow("bulk part ignores stop")
            << int(BulkParts) << 100 << 30 << 64 << x << 0 << x << 10 << 46 << 112 << 0 << false << 1 << 0;
        QTest::newRow("bulk demo") << int(BulkDemo) << 640 << 360 << 128 << ok << 7 << x << 5 << 1800 << 0
                                   << 0 << false << 1 << 0;
    }

    void variants() {
        QFETCH(int, variant);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, blockPixels);
        QFETCH(QByteArray, answer);
        QFETCH(int, oddBlock);
        QFETCH(QByteArray, oddAnswer);
        QFETCH(int, stopAtBlock);
        QFETCH(int, blocks);
        QFETCH(int, shortBytes);
        QFETCH(int, refusals);
        QFETCH(bool, stopped);
        QFETCH(int, awaitingAfter);
        QFETCH(int, refusedAt);

        const QImage picture = width ? noise(width, height) : QImage();
        int written = 0;
        drv->onWrite = [&](ScriptedDriver& d, const QByteArray&) {
            ++written;
            if (written == stopAtBlock) StopRequested = 1; // the stop button while the block waits
            d.feed(written == oddBlock ? oddAnswer : answer);
        };
        QList<int> percents, blocksAtProgress;
        auto progress = [&](int percent) {
            percents << percent;
            blocksAtProgress << written;
        };
        int refused = 0;
        StreamVariant v;
        switch (variant) {
        case Photo:
            v = photoStreamVariant([&] { ++refused; }, [] { return StopRequested != 0; }, progress);
            break;
        case Tool:
            v = toolStreamVariant(progress);
            break;
        case BulkParts:
            v = bulkPartsStreamVariant(progress);
            break;
        default:
            v = bulkDemoStreamVariant(progress);
            break;
        }

        const StreamResult res = SendPixelStream(*usb, picture, blockPixels, v);

        QCOMPARE(res.blocksSent, blocks);
        QCOMPARE(res.shortBytes, shortBytes);
        QCOMPARE(refused, refusals);
        QCOMPARE(res.refused, refusals > 0 || refusedAt > 0);
        QCOMPARE(res.refusedBlock, refusedAt);
        QCOMPARE(res.stopped, stopped);
        QCOMPARE(int(AwaitingReply), awaitingAfter);

        const QList<QByteArray> writes = drv->writes();
        QCOMPARE(writes.size(), blocks + (shortBytes ? 1 : 0));
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(writes[i].size(), 2 * blockPixels);
        if (shortBytes) QCOMPARE(writes.last().size(), shortBytes);
        // What went out is the start of the picture's bytes, in order.
        QCOMPARE(drv->written(), wireBytes(picture).left(2 * blocks * blockPixels + shortBytes));
        // One reply read per full block and none after the short block: only that block's answer is left.
        QCOMPARE(drv->queued(), shortBytes ? int(answer.size()) : 0);

        // Progress every 1000 pixels, after the block test for the same pixel, never 100.
        const qint64 total = qint64(width) * height;
        const qint64 pixelsOut = qint64(blocks) * blockPixels + shortBytes / 2;
        const int expectedReports = (res.refused || res.stopped) ? int(pixelsOut / 1000) : int(total / 1000);
        QCOMPARE(percents.size(), expectedReports);
        for (int k = 1; k <= percents.size(); ++k) {
            QCOMPARE(percents[k - 1], int(k * 1000 * 100 / total));
            QCOMPARE(blocksAtProgress[k - 1], int(k * 1000 / blockPixels));
        }
    }

    void photoProgressEnds() {
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.feed("OK\r\n"); };
        QList<int> percents;
        SendPixelStream(*usb, noise(640, 360), 128,
                        photoStreamVariant(nullptr, nullptr, [&](int p) { percents << p; }));
        QCOMPARE(percents.size(), 230);
        QCOMPARE(percents.first(), 0);
        QCOMPARE(percents.last(), 99);
    }

    void blueFirstPixel() {
        QImage picture(640, 360, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setPixel(0, 0, qRgb(0, 0, 255));
        drv->onWrite = [](ScriptedDriver& d, const QByteArray&) { d.feed("OK\r\n"); };
        SendPixelStream(*usb, picture, 128, photoStreamVariant(nullptr, nullptr, nullptr));
        QVERIFY(drv->written().startsWith(QByteArray("\x00\xF8\xFF\xFF", 4)));
    }

    void fitRect_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("1280x720") << QSize(1280, 720) << QRect(0, 0, 640, 360);
        QTest::newRow("1024x768") << QSize(1024, 768) << QRect(80, 0, 480, 360);
        QTest::newRow("2000x360") << QSize(2000, 360) << QRect(0, 122, 640, 115);
        QTest::newRow("1000x1000 fills its height") << QSize(1000, 1000) << QRect(140, 0, 360, 360);
        QTest::newRow("1920x1080 fills the target") << QSize(1920, 1080) << QRect(0, 0, 640, 360);
        QTest::newRow("640x360") << QSize(640, 360) << QRect(0, 0, 640, 360);
        QTest::newRow("1x1") << QSize(1, 1) << QRect(140, 0, 360, 360);
        QTest::newRow("3x1") << QSize(3, 1) << QRect(0, 73, 640, 213);
        // An odd margin leaves its extra pixel on the right or at the bottom, on either side.
        QTest::newRow("361x360 odd margin left") << QSize(361, 360) << QRect(139, 0, 361, 360);
        QTest::newRow("1279x720 one pixel short") << QSize(1279, 720) << QRect(0, 0, 639, 360);
        QTest::newRow("640x359 one line short") << QSize(640, 359) << QRect(0, 0, 640, 359);
    }

    void fitRect() {
        QFETCH(QSize, source);
        QFETCH(QRect, rect);
        QCOMPARE(FitRect(source), rect);

        // A white source covers exactly that rectangle; everything else stays black.
        QImage white(source, QImage::Format_RGB32);
        white.fill(Qt::white);
        const QImage fitted = FitPicture(white);
        QCOMPARE(fitted.size(), QSize(640, 360));
        for (const QPoint p : {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()})
            QVERIFY2(qGray(fitted.pixel(p)) > 240, qPrintable(QString("(%1,%2)").arg(p.x()).arg(p.y())));
        for (const QPoint p : {rect.topLeft() - QPoint(1, 1), rect.bottomRight() + QPoint(1, 1)})
            if (QRect(0, 0, 640, 360).contains(p)) QCOMPARE(fitted.pixel(p), qRgb(0, 0, 0));
        qint64 lit = 0;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                lit += fitted.pixel(x, y) != qRgb(0, 0, 0);
        QCOMPARE(lit, qint64(rect.width()) * rect.height());
    }

    void fitCopiesSlotSizedPicture() {
        const QImage source = noise(640, 360);
        QCOMPARE(FitPicture(source), source);
        const QImage other = noise(640, 360, QImage::Format_RGB888);
        QCOMPARE(FitPicture(other), other.convertToFormat(QImage::Format_RGB32));
    }

    void fitAveragesWhenShrinking() {
        // A fine black and white check halves to grey, not to one of its colours.
        QImage check(1280, 720, QImage::Format_RGB32);
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x)
                check.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const int grey = qGray(FitPicture(check).pixel(320, 180));
        QVERIFY2(grey > 100 && grey < 155, qPrintable(QString::number(grey)));
    }
};

QTEST_GUILESS_MAIN(TestPixelStream)
#include "tst_pixelstream.moc"

// The one reduction (AreaAverage.h), the fitted photo made with it and the reference the other suites check
// views and frames against (BoxFilter.h): each against the exact area average worked out the slowest way,
// every photo pixel split into target-sized sub-pixels and each target pixel the rounded mean of the
// sub-pixels it covers, on small pictures at ratios that are not whole numbers.
#include "AreaAverage.h"
#include "BoxFilter.h"
#include "PixelStream.h"
#include "ZoomMapping.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QImage noise(int w, int h, quint32 seed) {
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | (rng.generate() & 0xFFFFFFu));
    return img;
}

// A W x H picture seen as a (W x w) by (H x h) grid, each pixel w x h sub-pixels of its colour; target pixel
// (x, y) is the sub-pixels x * W to (x + 1) * W across and y * H to (y + 1) * H down, W x H of them, their
// mean rounded half up.
QImage bySubPixels(const QImage& source, QSize target) {
    const int W = source.width(), H = source.height(), w = target.width(), h = target.height();
    QImage out(target, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            qint64 sum[3] = {0, 0, 0};
            for (int sy = y * H; sy < (y + 1) * H; ++sy)
                for (int sx = x * W; sx < (x + 1) * W; ++sx) {
                    const QRgb c = source.pixel(sx / w, sy / h);
                    sum[0] += qRed(c);
                    sum[1] += qGreen(c);
                    sum[2] += qBlue(c);
                }
            const qint64 n = qint64(W) * H;
            const auto mean = [n](qint64 s) { return int((2 * s + n) / (2 * n)); };
            out.setPixel(x, y, qRgb(mean(sum[0]), mean(sum[1]), mean(sum[2])));
        }
    return out;
}

} // namespace

class TestAreaAverage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesSubPixels_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::newRow("7x5 to 3x2") << QSize(7, 5) << QSize(3, 2);
        QTest::newRow("13x11 to 5x4") << QSize(13, 11) << QSize(5, 4);
        QTest::newRow("10x7 to 4x3") << QSize(10, 7) << QSize(4, 3);
        QTest::newRow("whole ratio 12x8 to 4x2") << QSize(12, 8) << QSize(4, 2);
        QTest::newRow("one column") << QSize(9, 6) << QSize(1, 5);
        QTest::newRow("ratio near 1: 17x9 to 16x8") << QSize(17, 9) << QSize(16, 8);
        QTest::newRow("wide 31x4 to 6x3") << QSize(31, 4) << QSize(6, 3);
        QTest::newRow("enlarged 5x3 to 7x4") << QSize(5, 3) << QSize(7, 4);
    }
    void matchesSubPixels() {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        for (quint32 seed : {1u, 2u, 3u}) {
            const QImage p = noise(source.width(), source.height(), seed);
            const QImage expected = bySubPixels(p, target);
            QCOMPARE(areaAverage(p, target), expected);
            // The reference the window, command line and user-level suites compare with is the same.
            QCOMPARE(boxFiltered(p, target, QRect(QPoint(0, 0), target)), expected);
        }
        // Halves round up: 1 and 2 averaged over equal areas give 2.
        QImage pair(2, 1, QImage::Format_RGB32);
        pair.setPixel(0, 0, qRgb(1, 1, 1));
        pair.setPixel(1, 0, qRgb(2, 2, 2));
        QCOMPARE(areaAverage(pair, QSize(1, 1)).pixel(0, 0), qRgb(2, 2, 2));
    }

    // Part of a view, as the window paints it and the frame reads it, is that part of the whole.
    void viewPartIsPartOfTheWhole() {
        const QImage p = noise(41, 23, 7);
        const QSize view(13, 9);
        const ZoomMapping m(p.size(), view, ZoomSampling::Average);
        const QImage whole = bySubPixels(p, view);
        for (const QRect area :
             {QRect(0, 0, 13, 9), QRect(3, 2, 5, 4), QRect(12, 8, 1, 1), QRect(1, 0, 11, 1)})
            QCOMPARE(m.render(p, area), whole.copy(area));
    }

    // The fitted photo: the rounded area average of the whole photo in FitRect, black around it.
    void fitIsTheRoundedAreaAverage_data() {
        QTest::addColumn<QSize>("source");
        QTest::newRow("1024x768, 2.13 to 1") << QSize(1024, 768);
        QTest::newRow("1000x1000") << QSize(1000, 1000);
        QTest::newRow("2000x360") << QSize(2000, 360);
        QTest::newRow("1281x721") << QSize(1281, 721);
        QTest::newRow("1920x1080, 3 to 1") << QSize(1920, 1080);
    }
    void fitIsTheRoundedAreaAverage() {
        QFETCH(QSize, source);
        const QImage p = noise(source.width(), source.height(), 11);
        const QRect r = FitRect(source);
        const QImage fitted = FitPicture(p);
        QCOMPARE(fitted.size(), QSize(640, 360));
        QCOMPARE(fitted.copy(r), boxFiltered(p, r.size(), QRect(QPoint(0, 0), r.size())));
        QImage around = fitted;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                around.setPixel(x, y, qRgb(0, 0, 0));
        QImage black(640, 360, QImage::Format_RGB32);
        black.fill(Qt::black);
        QCOMPARE(around, black);
    }
};

QTEST_GUILESS_MAIN(TestAreaAverage)
#include "tst_areaaverage.moc"

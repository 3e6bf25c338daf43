// The unit's colours: the preview's packing, and the dithering of a picture to 5-6-5.
#include "PixelStream.h"
#include "UnitColours.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

enum Gradient { GreyRamp, Sky, Wall, WhiteDesign };

// Smooth pictures that band on a 16-bit screen: a full grey ramp, a sky, a nearly flat wall, a white design.
QImage gradient(Gradient kind) {
    QImage img(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const double t = x / 639.0, u = y / 359.0;
            QRgb c = 0;
            switch (kind) {
            case GreyRamp:
                c = qRgb(int(t * 255), int(t * 255), int(t * 255));
                break;
            case Sky:
                c = qRgb(int(60 + 80 * u), int(120 + 70 * u), int(200 + 40 * t));
                break;
            case Wall:
                c = qRgb(int(180 + 12 * t), int(170 + 10 * t), int(150 + 12 * t));
                break;
            case WhiteDesign:
                c = qRgb(int(235 + 20 * t), int(235 + 20 * t), int(238 + 17 * t));
                break;
            }
            img.setPixel(x, y, c);
        }
    return img;
}

// Error diffusion as its definition says, computed apart from the program's: each pixel in turn (rows from
// the top, even rows from the left, odd rows from the right), the error owed to it added (in sixteenths,
// rounded half away from zero), the nearest shown level taken (the lower on a tie), and the whole difference
// handed on: 7/16 ahead, 3/16 below behind, 5/16 below, 1/16 below ahead; what would leave the picture is
// dropped.
QImage referenceDither(const QImage& source) {
    const int w = source.width(), h = source.height();
    auto shownLevel = [](int v, int bits) {
        int best = 0;
        for (int q = 0; q < (1 << bits); ++q) {
            const int level = bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
            if (std::abs(level - v) < std::abs(best - v)) best = level;
        }
        return best;
    };
    struct Share {
        int ahead, down, sixteenths;
    };
    const Share shares[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}; // the whole error: 16 sixteenths
    std::vector<std::array<long, 3>> owed(size_t(w) * size_t(h), {0, 0, 0});
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < w; ++i) {
            const int x = dir > 0 ? i : w - 1 - i;
            const QRgb c = source.pixel(x, y);
            const int in[3] = {qRed(c), qGreen(c), qBlue(c)};
            int shown[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int v =
                    std::clamp(in[ch] + int(std::lround(owed[size_t(y * w + x)][ch] / 16.0)), 0, 255);
                shown[ch] = shownLevel(v, ch == 1 ? 6 : 5);
                for (const Share& s : shares) {
                    const int nx = x + s.ahead * dir, ny = y + s.down;
                    if (nx >= 0 && nx < w && ny < h)
                        owed[size_t(ny * w + nx)][ch] += long(v - shown[ch]) * s.sixteenths;
                }
            }
            out.setPixel(x, y, qRgb(shown[0], shown[1], shown[2]));
        }
    }
    return out;
}

// The mean colour of each column, rounded: what a viewer sees of a horizontal gradient.
QList<QRgb> columnMeans(const QImage& img) {
    QList<QRgb> out;
    for (int x = 0; x < img.width(); ++x) {
        qint64 r = 0, g = 0, b = 0;
        for (int y = 0; y < img.height(); ++y) {
            const QRgb c = img.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
        const qint64 n = img.height();
        out << qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    }
    return out;
}

// Bands: runs of at least 8 columns over which the picture stays one colour while the source gradient
// moves on. The source's own flat stretches (a wall of a dozen levels) are no bands.
int bandCount(const QImage& source, const QImage& shown) {
    const QList<QRgb> want = columnMeans(source), got = columnMeans(shown);
    int bands = 0;
    for (int start = 0; start < got.size();) {
        int end = start + 1;
        while (end < got.size() && got[end] == got[start])
            ++end;
        if (end - start >= 8 && want[start] != want[end - 1]) ++bands;
        start = end;
    }
    return bands;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};
Mean meanColour(const QImage& img) {
    Mean m;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            m.r += qRed(c);
            m.g += qGreen(c);
            m.b += qBlue(c);
        }
    const double n = double(img.width()) * img.height();
    return {m.r / n, m.g / n, m.b / n};
}

QImage packed(const QImage& img) {
    QImage out = img;
    toUnitColours(out);
    return out;
}

} // namespace

class TestUnitColours : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownColour_data() {
        QTest::addColumn<QRgb>("in");
        QTest::addColumn<QRgb>("shown");
        QTest::newRow("white") << qRgb(255, 255, 255) << qRgb(255, 255, 255);
        QTest::newRow("black") << qRgb(0, 0, 0) << qRgb(0, 0, 0);
        QTest::newRow("7,3,7 drops to black") << qRgb(7, 3, 7) << qRgb(0, 0, 0);
        QTest::newRow("8,4,8 the lowest step") << qRgb(8, 4, 8) << qRgb(8, 4, 8);
        QTest::newRow("low bits dropped, top bits repeated") << qRgb(207, 103, 55) << qRgb(206, 101, 49);
        QTest::newRow("red stays red") << qRgb(255, 0, 0) << qRgb(255, 0, 0);
    }
    void shownColour() {
        QFETCH(QRgb, in);
        QFETCH(QRgb, shown);
        QCOMPARE(::unitColour(in), shown);
        // What the preview shows goes out as the same pixel word.
        QCOMPARE(PackPixel(qRed(shown), qGreen(shown), qBlue(shown)),
                 PackPixel(qRed(in), qGreen(in), qBlue(in)));
    }

    void ditherKeepsToUnitColours() {
        QImage noise(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xFF000000u);
        const QImage d = ditherToUnitColours(noise);
        QCOMPARE(d.size(), noise.size());
        for (int y = 0; y < d.height(); ++y)
            for (int x = 0; x < d.width(); ++x)
                QCOMPARE(::unitColour(d.pixel(x, y)), d.pixel(x, y) | 0xFF000000u);
    }

    void ditherLeavesShownColoursAlone() {
        QImage flat(64, 32, QImage::Format_RGB32);
        flat.fill(unitColour(qRgb(120, 200, 33)));
        QCOMPARE(ditherToUnitColours(flat), flat);
    }

    void ditherMatchesItsDefinition_data() {
        QTest::addColumn<QImage>("source");
        // Small fixed pictures: uneven values in every channel, a flat colour between two levels, a ramp.
        QImage mixed(9, 5, QImage::Format_RGB32);
        for (int y = 0; y < mixed.height(); ++y)
            for (int x = 0; x < mixed.width(); ++x)
                mixed.setPixel(
                    x, y,
                    qRgb((x * 37 + y * 91) % 256, (x * 53 + y * 29 + 7) % 256, (x * 11 + y * 67 + 3) % 256));
        QTest::newRow("mixed 9x5") << mixed;
        QImage flat(7, 4, QImage::Format_RGB32);
        flat.fill(qRgb(100, 130, 203));
        QTest::newRow("flat 7x4") << flat;
        QImage ramp(16, 3, QImage::Format_RGB32);
        for (int y = 0; y < ramp.height(); ++y)
            for (int x = 0; x < ramp.width(); ++x)
                ramp.setPixel(x, y, qRgb(x * 3 + 1, 250 - x * 2, 120 + y));
        QTest::newRow("ramp 16x3") << ramp;
    }
    void ditherMatchesItsDefinition() {
        QFETCH(QImage, source);
        const QImage expected = referenceDither(source), got = ditherToUnitColours(source);
        QCOMPARE(got.size(), expected.size());
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x)
                QVERIFY2(got.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QString("pixel %1,%2: %3, expected %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got.pixel(x, y), 6, 16)
                                        .arg(expected.pixel(x, y), 6, 16)));
    }

    void ditherRemovesBands_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("grey ramp") << int(GreyRamp);
        QTest::newRow("sky") << int(Sky);
        QTest::newRow("wall") << int(Wall);
        QTest::newRow("white design") << int(WhiteDesign);
    }
    void ditherRemovesBands() {
        QFETCH(int, kind);
        const QImage source = gradient(Gradient(kind));
        const QImage banded = packed(source);
        const QImage dithered = ditherToUnitColours(source);
        const int before = bandCount(source, banded), after = bandCount(source, dithered);
        QVERIFY2(before > 2, qPrintable(QString("no bands to remove: %1").arg(before)));
        QVERIFY2(after < before, qPrintable(QString("bands %1 -> %2").arg(before).arg(after)));
        // The picture's mean colour stays within one level of the unit (8 for red and blue, 4 for green).
        const Mean a = meanColour(source), b = meanColour(dithered);
        QVERIFY2(
            qAbs(a.r - b.r) <= 8 && qAbs(a.g - b.g) <= 4 && qAbs(a.b - b.b) <= 8,
            qPrintable(
                QString("mean %1,%2,%3 -> %4,%5,%6").arg(a.r).arg(a.g).arg(a.b).arg(b.r).arg(b.g).arg(b.b)));
    }
};

QTEST_GUILESS_MAIN(TestUnitColours)
#include "tst_unitcolours.moc"

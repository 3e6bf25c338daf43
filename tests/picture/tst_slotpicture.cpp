// The picture a slot is sent (SlotPicture.h): each way of filling the slot against its pixels worked out here
// the plain way, on photos whose sizes make every slot pixel the mean of a whole block of photo pixels.
#include "PhotoSlot.h"
#include "SlotPicture.h"
#include "UnitColours.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(PhotoSubject)

namespace {

// Random colours, never black: a black slot pixel then means the slot is not covered there.
QImage noise(int w, int h, quint32 seed) {
    QRandomGenerator rng(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(
                x, y, qRgb(1 + int(rng.bounded(255)), 1 + int(rng.bounded(255)), 1 + int(rng.bounded(255))));
    return img;
}

// The mean of the n x n block of `photo` at (x, y), each channel rounded half up.
QRgb blockMean(const QImage& photo, int x, int y, int n) {
    int r = 0, g = 0, b = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const QRgb c = photo.pixel(x + i, y + j);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
    const int total = n * n;
    return qRgb((r + total / 2) / total, (g + total / 2) / total, (b + total / 2) / total);
}

int blackPixels(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (picture.pixel(x, y) & 0xFFFFFFu) == 0;
    return n;
}

// The rows where `picture` differs from n x n means of `photo` from (left, top), for the slot columns
// [from, to); -1 when none.
int firstWrongRow(const QImage& picture, const QImage& photo, int left, int top, int n, int from, int to,
                  int slotLeft) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = from; x < to; ++x)
            if (picture.pixel(x, y) != blockMean(photo, left + (x - slotLeft) * n, top + y * n, n)) return y;
    return -1;
}

PhotoSubject faceAt(QRect face) {
    PhotoSubject s;
    s.faces.push_back(face);
    return s;
}

} // namespace

class TestSlotPicture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fillNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fill"); // -1: refused
        QTest::newRow("fit") << "fit" << int(SlotFill::Fit);
        QTest::newRow("crop") << "crop" << int(SlotFill::Crop);
        QTest::newRow("pair") << "pair" << int(SlotFill::Pair);
        QTest::newRow("blur") << "blur" << int(SlotFill::Blur);
        QTest::newRow("capitals") << "Crop" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void fillNames() {
        QFETCH(QString, name);
        QFETCH(int, fill);
        const auto f = slotFillByName(name);
        QCOMPARE(f ? int(*f) : -1, fill);
    }

    void fitIsTheFittedPhoto() {
        const QImage photo = noise(1280, 1440, 1);
        SlotChoices choices;
        QCOMPARE(buildSlotPicture(photo, choices), FitPicture(photo));
        choices.dither = true;
        QCOMPARE(buildSlotPicture(photo, choices), ditherToUnitColours(FitPicture(photo)));
    }

    void frameIsTheViewUnderIt() {
        const QImage photo = noise(1280, 720, 2);
        SlotChoices choices;
        choices.frame = SlotFrame{QSize(1280, 720), QPoint(300, 200), ZoomSampling::Average};
        QCOMPARE(buildSlotPicture(photo, choices), photo.copy(300, 200, 640, 360));
        // At 50 % each frame pixel is the mean of its 2 x 2 photo pixels.
        choices.frame = SlotFrame{QSize(640, 360), QPoint(0, 0), ZoomSampling::Average};
        const QImage half = buildSlotPicture(photo, choices);
        QCOMPARE(firstWrongRow(half, photo, 0, 0, 2, 0, 640, 0), -1);
    }

    // A portrait cropped to 16:9 on its subject: the 1280 x 720 part, each slot pixel a 2 x 2 mean.
    void cropOnTheSubject_data() {
        QTest::addColumn<PhotoSubject>("subject");
        QTest::addColumn<int>("top"); // of the crop in the photo
        QTest::newRow("no subject: the middle") << PhotoSubject{} << 360;
        QTest::newRow("a face low down") << faceAt(QRect(100, 1100, 200, 200)) << 720;
        QTest::newRow("a face near the top") << faceAt(QRect(500, 100, 100, 100)) << 0;
        QTest::newRow("a face at 900") << faceAt(QRect(500, 800, 100, 200)) << 540;
        QTest::newRow("detail at 500") << PhotoSubject{{}, QPoint(640, 500)} << 140;
    }
    void cropOnTheSubject() {
        QFETCH(PhotoSubject, subject);
        QFETCH(int, top);
        const QImage photo = noise(1280, 1440, 3);
        SlotChoices choices;
        choices.fill = SlotFill::Crop;
        const QImage picture = buildSlotPicture(photo, choices, subject);
        QCOMPARE(picture.size(), QSize(proto::PhotoWidth, proto::PhotoHeight));
        QCOMPARE(firstWrongRow(picture, photo, 0, top, 2, 0, 640, 0), -1);
        QCOMPARE(blackPixels(picture), 0);
    }

    // Two portraits, each its 640 x 720 part (8:9) on its subject brought to 320 x 360, a light divider.
    void pairSideBySide() {
        const QImage left = noise(640, 1440, 4), right = noise(640, 1440, 5);
        SlotChoices choices;
        choices.fill = SlotFill::Pair;
        const QImage picture = buildSlotPicture(left, choices, faceAt(QRect(200, 1300, 100, 100)), right, {});
        QCOMPARE(picture.size(), QSize(proto::PhotoWidth, proto::PhotoHeight));
        QCOMPARE(firstWrongRow(picture, left, 0, 720, 2, 0, 319, 0), -1);
        QCOMPARE(firstWrongRow(picture, right, 0, 360, 2, 321, 640, 320), -1);
        for (int y = 0; y < proto::PhotoHeight; ++y) {
            QCOMPARE(picture.pixel(319, y), qRgb(0xE0, 0xE0, 0xE0));
            QCOMPARE(picture.pixel(320, y), qRgb(0xE0, 0xE0, 0xE0));
        }
        QCOMPARE(blackPixels(picture), 0);
        // Without its second photo there is no pair to send.
        QVERIFY(buildSlotPicture(left, choices).isNull());
    }

    // The fitted portrait (720 x 1440 into 180 x 360 at x 230: 4 x 4 means) over its own halved blur.
    void blurBehindTheFit() {
        const QImage photo = noise(720, 1440, 6);
        SlotChoices choices;
        choices.fill = SlotFill::Blur;
        const QImage picture = buildSlotPicture(photo, choices);
        QCOMPARE(FitRect(photo.size()), QRect(230, 0, 180, 360));
        QCOMPARE(firstWrongRow(picture, photo, 0, 0, 4, 230, 410, 230), -1);
        QCOMPARE(blackPixels(picture), 0);
        // On a photo of one colour the enlargement is that colour at half its brightness.
        QImage plain(720, 1440, QImage::Format_RGB32);
        plain.fill(qRgb(200, 101, 60));
        const QImage flat = buildSlotPicture(plain, choices);
        QCOMPARE(flat.pixel(0, 0), qRgb(100, 50, 30));
        QCOMPARE(flat.pixel(639, 359), qRgb(100, 50, 30));
        QCOMPARE(flat.pixel(320, 180), qRgb(200, 101, 60));
        // The background is blurred: next to each other its pixels differ far less than the photo's do.
        int jumps = 0;
        for (int x = 0; x + 1 < 230; ++x)
            jumps += std::abs(qGreen(picture.pixel(x, 100)) - qGreen(picture.pixel(x + 1, 100))) > 16;
        QVERIFY2(jumps < 5, qPrintable(QString::number(jumps)));
    }

    // A portrait fitted leaves most of the slot black; every other fill covers all of it.
    void portraitCoverage_data() {
        QTest::addColumn<int>("fill");
        QTest::addColumn<int>("black");
        QTest::newRow("fit") << int(SlotFill::Fit) << (640 - 270) * 360;
        QTest::newRow("crop") << int(SlotFill::Crop) << 0;
        QTest::newRow("pair") << int(SlotFill::Pair) << 0;
        QTest::newRow("blur") << int(SlotFill::Blur) << 0;
    }
    void portraitCoverage() {
        QFETCH(int, fill);
        QFETCH(int, black);
        const QImage portrait = noise(900, 1200, 7); // 3:4
        SlotChoices choices;
        choices.fill = SlotFill(fill);
        QCOMPARE(blackPixels(buildSlotPicture(portrait, choices, {}, noise(900, 1200, 8))), black);
    }
};

QTEST_MAIN(TestSlotPicture)
#include "tst_slotpicture.moc"

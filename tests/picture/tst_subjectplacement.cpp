// Where the frame and the crops go (SubjectPlacement.h, FaceFinder.h): the placement rules on face boxes
// given by the row, then the whole path on photographs (tests/picture/fixtures, their faces boxed by eye):
// every face box that fits lies inside the placed frame, no frame cuts a face, and photos without faces get
// their detail centroid.
#include "FaceFinder.h"
#include "SubjectPlacement.h"

#include <QRandomGenerator>
#include <QTest>

Q_DECLARE_METATYPE(PhotoSubject)

namespace {

using Boxes = QList<QRect>;

PhotoSubject withFaces(const Boxes& faces) {
    PhotoSubject s;
    for (const QRect& f : faces)
        s.faces.push_back(f);
    return s;
}

bool cuts(const QRect& frame, const QRect& face) {
    return frame.intersects(face) && !frame.contains(face);
}

} // namespace

class TestSubjectPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeCrop_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("crop");
        QTest::addColumn<PhotoSubject>("subject");
        QTest::addColumn<QRect>("expected");
        const QSize area(1600, 900), crop(640, 360);
        QTest::newRow("nothing: the middle") << area << crop << PhotoSubject{} << QRect(480, 270, 640, 360);
        QTest::newRow("one face, centred on it")
            << area << crop << withFaces({QRect(1000, 300, 100, 100)}) << QRect(730, 170, 640, 360);
        QTest::newRow("a face at the corner: kept inside the photo")
            << area << crop << withFaces({QRect(1550, 850, 40, 40)}) << QRect(960, 540, 640, 360);
        QTest::newRow("two faces that fit: centred on both")
            << area << crop << withFaces({QRect(200, 400, 100, 100), QRect(600, 450, 80, 80)})
            << QRect(120, 285, 640, 360);
        // The larger face is held; the smaller one, too far to hold as well, is left wholly outside.
        QTest::newRow("two faces too far apart: the larger, the other not cut")
            << area << crop << withFaces({QRect(100, 100, 60, 60), QRect(800, 200, 150, 150)})
            << QRect(555, 95, 640, 360);
        QTest::newRow("a face the centred crop would cut: moved off it")
            << area << crop << withFaces({QRect(500, 300, 600, 200), QRect(1100, 300, 60, 60)})
            << QRect(460, 220, 640, 360);
        QTest::newRow("a face larger than the crop: the detail")
            << area << crop << PhotoSubject{{QRect(0, 0, 800, 800)}, QPoint(1400, 100)}
            << QRect(960, 0, 640, 360);
        QTest::newRow("a face outside the photo is no face")
            << area << crop << withFaces({QRect(2000, 100, 50, 50)}) << QRect(480, 270, 640, 360);
        QTest::newRow("detail at the left")
            << area << crop << PhotoSubject{{}, QPoint(100, 450)} << QRect(0, 270, 640, 360);
        QTest::newRow("the crop as large as the photo")
            << QSize(640, 360) << crop << withFaces({QRect(0, 0, 10, 10)}) << QRect(0, 0, 640, 360);
    }
    void placeCrop() {
        QFETCH(QSize, area);
        QFETCH(QSize, crop);
        QFETCH(PhotoSubject, subject);
        QFETCH(QRect, expected);
        const QRect placed = ::placeCrop(area, crop, subject);
        QCOMPARE(placed, expected);
        for (const QRect& f : subject.faces)
            QVERIFY2(!cuts(placed, f), "a face is cut");
    }

    void detail_data() {
        QTest::addColumn<QRect>("busy"); // the only detailed part of a flat grey picture; empty: none
        QTest::newRow("flat: none") << QRect();
        QTest::newRow("top right") << QRect(900, 50, 200, 150);
        QTest::newRow("bottom left") << QRect(40, 500, 300, 150);
    }
    void detail() {
        QFETCH(QRect, busy);
        QImage picture(1200, 700, QImage::Format_RGB32);
        picture.fill(qRgb(128, 128, 128));
        QRandomGenerator rng(11);
        for (int y = busy.top(); busy.isValid() && y <= busy.bottom(); ++y)
            for (int x = busy.left(); x <= busy.right(); ++x) {
                const int g = int(rng.bounded(256));
                picture.setPixel(x, y, qRgb(g, g, g));
            }
        const auto c = detailCentroid(picture);
        QCOMPARE(c.has_value(), busy.isValid());
        if (c)
            QVERIFY2(busy.adjusted(-8, -8, 8, 8).contains(*c),
                     qPrintable(QStringLiteral("%1,%2").arg(c->x()).arg(c->y())));
    }

    // The photographs: the faces found (and boxed by eye here), then the frame placed on them.
    void photographs_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Boxes>("faces");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("astronaut, portrait")
            << "astronaut-portrait.jpg" << Boxes{QRect(92, 58, 68, 70)} << QSize(200, 112);
        QTest::newRow("astronaut, a tight frame")
            << "astronaut-portrait.jpg" << Boxes{QRect(92, 58, 68, 70)} << QSize(90, 90);
        QTest::newRow("two astronauts: both fit")
            << "two-astronauts.jpg" << Boxes{QRect(152, 238, 44, 44), QRect(794, 66, 38, 40)}
            << QSize(800, 450);
        QTest::newRow("two astronauts: one fits at a time")
            << "two-astronauts.jpg" << Boxes{QRect(152, 238, 44, 44), QRect(794, 66, 38, 40)}
            << QSize(480, 270);
        QTest::newRow("coffee: no face") << "coffee.jpg" << Boxes{} << QSize(240, 135);
        QTest::newRow("rocket: no face") << "rocket.jpg" << Boxes{} << QSize(240, 135);
        QTest::newRow("a cat's face is not a person's") << "chelsea.jpg" << Boxes{} << QSize(200, 112);
    }
    void photographs() {
        QFETCH(QString, file);
        QFETCH(Boxes, faces);
        QFETCH(QSize, frame);
        const QString path = QFINDTESTDATA("fixtures/" + file);
        QVERIFY(!path.isEmpty());
        const QImage photo(path);
        QVERIFY(!photo.isNull());
        const PhotoSubject subject = findSubject(photo);
        // Each face boxed by eye is found, and nothing else is.
        QCOMPARE(int(subject.faces.size()), int(faces.size()));
        for (const QRect& expected : faces) {
            bool found = false;
            for (const QRect& f : subject.faces)
                found = found || (f.contains(expected.center()) &&
                                  f.intersected(expected).width() * 2 > expected.width());
            QVERIFY2(found, "a face was not found");
        }
        const QRect placed = ::placeCrop(photo.size(), frame, subject);
        QVERIFY(QRect(QPoint(0, 0), photo.size()).contains(placed));
        // Every face that fits the frame lies inside it (the largest first), and none is cut.
        QRect held;
        for (const QRect& f : faces) {
            const QRect joined = held.isNull() ? f : held.united(f);
            if (joined.width() <= frame.width() && joined.height() <= frame.height()) held = joined;
            QVERIFY2(!cuts(placed, f), "a face is cut");
        }
        if (!held.isNull()) QVERIFY2(placed.contains(held), "a face that fits is outside the frame");
        if (faces.isEmpty()) {
            // No faces: the frame on the detail centroid of the photo.
            QVERIFY(subject.detail.has_value());
            const QPoint c = *subject.detail;
            // Centred on it, half a pixel rounded towards the top left.
            const QPoint want(
                std::clamp((2 * c.x() - frame.width()) / 2, 0, photo.width() - frame.width()),
                std::clamp((2 * c.y() - frame.height()) / 2, 0, photo.height() - frame.height()));
            QCOMPARE(placed.topLeft(), want);
            // The centroid is where the photo's detail is: its own detail measured at full size agrees.
            const auto full = detailCentroid(photo, photo.width());
            QVERIFY(full.has_value());
            QVERIFY2((*full - c).manhattanLength() < photo.width() / 20,
                     qPrintable(QStringLiteral("%1,%2 against %3,%4")
                                    .arg(c.x())
                                    .arg(c.y())
                                    .arg(full->x())
                                    .arg(full->y())));
        }
    }
};

QTEST_MAIN(TestSubjectPlacement)
#include "tst_subjectplacement.moc"

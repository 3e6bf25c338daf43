// The zoom mapping against the stretched copy the view was built from before: same pixels at every zoom
// step, frame position and exposed area, odd sizes included.
#include "ZoomMapping.h"

#include <QTest>

namespace {

// Every pixel differs from its neighbours, so a mapping one pixel off shows.
QImage numbered(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x & 0xFF, y & 0xFF, (((x >> 8) + (x >> 16) * 17) | (y >> 8) << 4) & 0xFF);
    }
    return img;
}

QImage stretched(const QImage& photo, ViewSize v) {
    return photo.scaled(int(v.width), int(v.height), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

class TestZoomMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The frame's 640 x 360 through the mapping against the same rectangle of the stretched copy.
    void frameEqualsStretchedCopy_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("frame");
        const QList<QSize> sizes = {{640, 360},  {641, 361},   {1279, 719}, {1280, 720},
                                    {1283, 725}, {2561, 1443}, {5121, 2883}};
        for (const QSize& s : sizes)
            for (const ZoomStep& step : ZoomSteps) {
                const ViewSize v = zoomedSize(s, step);
                if (v.width < 640 || v.height < 360) continue;
                const QList<QPoint> frames = {{0, 0},
                                              {int(v.width) - 640, int(v.height) - 360},
                                              {int(v.width - 640) / 2, int(v.height - 360) / 3},
                                              {int(v.width - 640) / 3 | 1, int(v.height - 360) / 2 | 1}};
                for (const QPoint& f : frames)
                    QTest::addRow("%dx%d at %s%%, frame %d,%d", s.width(), s.height(), step.name, f.x(),
                                  f.y())
                        << s << step.code << f;
            }
    }
    void frameEqualsStretchedCopy() {
        QFETCH(QSize, photo);
        QFETCH(int, code);
        QFETCH(QPoint, frame);
        const QImage p = numbered(photo.width(), photo.height());
        const ViewSize v = zoomedSize(photo, *zoomStepByCode(code));
        const ZoomMapping m(photo, QSize(int(v.width), int(v.height)));
        const QRect area(frame, QSize(640, 360));
        QCOMPARE(m.render(p, area), stretched(p, v).copy(area));
    }

    // Whole small views and odd exposed areas: what the window paints.
    void areaEqualsStretchedCopy_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QRect>("area");
        const QList<QSize> photos = {{1, 1}, {7, 5}, {13, 11}, {33, 17}, {97, 61}, {255, 129}};
        for (const QSize& p : photos)
            for (const ZoomStep& step : ZoomSteps) {
                const ViewSize v = zoomedSize(p, step);
                if (v.width < 1 || v.height < 1) continue;
                const QSize view(int(v.width), int(v.height));
                QTest::addRow("%dx%d at %s%%, whole view", p.width(), p.height(), step.name)
                    << p << view << QRect(QPoint(0, 0), view);
                const QRect inner(view.width() / 3, view.height() / 2, (view.width() + 1) / 2,
                                  (view.height() + 1) / 3);
                QTest::addRow("%dx%d at %s%%, inner area", p.width(), p.height(), step.name)
                    << p << view << inner;
            }
        // Stretches other than the menu's steps: the mapping is the stretch's for any pair of sizes.
        QTest::newRow("3 to 10 columns") << QSize(3, 2) << QSize(10, 7) << QRect(0, 0, 10, 7);
        QTest::newRow("1000 to 333") << QSize(1000, 3) << QSize(333, 2) << QRect(0, 0, 333, 2);
        QTest::newRow("area past the view's edges") << QSize(13, 11) << QSize(26, 22) << QRect(-3, 2, 40, 30);
        QTest::newRow("wide 200 %") << QSize(9001, 2) << QSize(18002, 4) << QRect(17000, 1, 1002, 3);
        // Past 65536 view columns a 32-bit product of column and step would wrap.
        QTest::newRow("70001 wide at 100 %")
            << QSize(70001, 2) << QSize(70001, 2) << QRect(69000, 0, 1001, 2);
        QTest::newRow("70001 wide at 200 %")
            << QSize(70001, 2) << QSize(140002, 4) << QRect(139000, 1, 1002, 3);
        QTest::newRow("140001 wide at 50 %")
            << QSize(140001, 4) << QSize(70000, 2) << QRect(69000, 0, 1000, 2);
    }
    void areaEqualsStretchedCopy() {
        QFETCH(QSize, photo);
        QFETCH(QSize, view);
        QFETCH(QRect, area);
        const QImage p = numbered(photo.width(), photo.height());
        const ZoomMapping m(photo, view);
        QCOMPARE(m.render(p, area), p.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area));
    }

    // What 640 x 360 of the view covers in the photo, told to the user before a download.
    void photoRect_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QSize>("covered");
        QTest::newRow("200 %") << QSize(1280, 720) << 2 << QSize(320, 180);
        QTest::newRow("100 %") << QSize(1280, 720) << 1 << QSize(640, 360);
        QTest::newRow("50 %") << QSize(1280, 720) << 0 << QSize(1279, 719);
        QTest::newRow("12.5 %") << QSize(5120, 2880) << -2 << QSize(5113, 2873);
    }
    void photoRect() {
        QFETCH(QSize, photo);
        QFETCH(int, code);
        QFETCH(QSize, covered);
        const ViewSize v = zoomedSize(photo, *zoomStepByCode(code));
        const ZoomMapping m(photo, QSize(int(v.width), int(v.height)));
        QCOMPARE(m.photoRect(QRect(0, 0, 640, 360)).size(), covered);
    }

    void stepLookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("12.5") << "12.5" << -2;
        QTest::newRow("25%") << "25%" << -1;
        QTest::newRow("200") << "200" << 2;
        QTest::newRow("150 is none") << "150" << 99;
        QTest::newRow("empty is none") << "" << 99;
    }
    void stepLookup() {
        QFETCH(QString, name);
        QFETCH(int, code);
        const ZoomStep* s = zoomStepByName(name);
        QCOMPARE(s ? s->code : 99, code);
    }
};

QTEST_GUILESS_MAIN(TestZoomMapping)
#include "tst_zoommapping.moc"

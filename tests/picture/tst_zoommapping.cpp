// The zoom mapping: dropping pixels gives the stretched copy the view was built from before, at every zoom
// step, frame position and exposed area, odd sizes included; averaging gives a box filter below 100 % and the
// same stretched copy at 100 % and 200 %.
#include "BoxFilter.h"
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

// Fine stripes and checks: averaging a cell of them lands between the extremes, where dropping picks one.
QImage striped(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = (x % 2) ? qRgb(250, (y * 3) & 0xFF, 10) : qRgb(5, 200, (x / 3 + y) & 0xFF);
    }
    return img;
}

// The views that reduce: each step below 100 % a photo of that size allows.
QList<const ZoomStep*> reducingSteps(QSize photo) {
    QList<const ZoomStep*> out;
    for (const ZoomStep& step : ZoomSteps) {
        const ViewSize v = zoomedSize(photo, step);
        if (step.shrink && v.width >= 640 && v.height >= 360) out << &step;
    }
    return out;
}

// Frame positions worth a row: both corners, and inner ones that are odd in either direction.
QList<QPoint> framePositions(ViewSize v) {
    return {{0, 0},
            {int(v.width) - 640, int(v.height) - 360},
            {int(v.width - 640) / 2, int(v.height - 360) / 3},
            {int(v.width - 640) / 3 | 1, int(v.height - 360) / 2 | 1}};
}

} // namespace

class TestZoomMapping : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The frame's 640 x 360 through the mapping against the same rectangle of the stretched copy: every
    // step when dropping, 100 % and 200 % when averaging.
    void frameEqualsStretchedCopy_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<bool>("average");
        const QList<QSize> sizes = {{640, 360},  {641, 361},   {1279, 719}, {1280, 720},
                                    {1283, 725}, {2561, 1443}, {5121, 2883}};
        for (const QSize& s : sizes)
            for (const ZoomStep& step : ZoomSteps) {
                const ViewSize v = zoomedSize(s, step);
                if (v.width < 640 || v.height < 360) continue;
                for (const QPoint& f : framePositions(v)) {
                    QTest::addRow("%dx%d at %s%%, frame %d,%d, dropped", s.width(), s.height(), step.name,
                                  f.x(), f.y())
                        << s << step.code << f << false;
                    if (!step.shrink)
                        QTest::addRow("%dx%d at %s%%, frame %d,%d, averaged", s.width(), s.height(),
                                      step.name, f.x(), f.y())
                            << s << step.code << f << true;
                }
            }
    }
    void frameEqualsStretchedCopy() {
        QFETCH(QSize, photo);
        QFETCH(int, code);
        QFETCH(QPoint, frame);
        QFETCH(bool, average);
        const QImage p = numbered(photo.width(), photo.height());
        const ViewSize v = zoomedSize(photo, *zoomStepByCode(code));
        const ZoomMapping m(photo, QSize(int(v.width), int(v.height)),
                            average ? ZoomSampling::Average : ZoomSampling::Drop);
        const QRect area(frame, QSize(640, 360));
        QCOMPARE(m.render(p, area), stretched(p, v).copy(area));
    }

    // Averaged below 100 %: the frame's 640 x 360 (what the unit is sent) equals the box filter, on photos
    // no step divides and at odd frame positions.
    void averagedFrameEqualsBoxFilter_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("frame");
        const QList<QSize> sizes = {{1280, 720},  {1283, 725},  {2561, 1443},
                                    {2600, 1501}, {5121, 2883}, {5127, 2887}};
        for (const QSize& s : sizes)
            for (const ZoomStep* step : reducingSteps(s)) {
                const ViewSize v = zoomedSize(s, *step);
                for (const QPoint& f : framePositions(v)) {
                    if (f.x() + 640 > v.width || f.y() + 360 > v.height)
                        continue; // the frame stays on the view
                    QTest::addRow("%dx%d at %s%%, frame %d,%d", s.width(), s.height(), step->name, f.x(),
                                  f.y())
                        << s << step->code << f;
                }
            }
    }
    void averagedFrameEqualsBoxFilter() {
        QFETCH(QSize, photo);
        QFETCH(int, code);
        QFETCH(QPoint, frame);
        const QImage p = striped(photo.width(), photo.height());
        const ViewSize v = zoomedSize(photo, *zoomStepByCode(code));
        const QSize view(int(v.width), int(v.height));
        const ZoomMapping m(photo, view, ZoomSampling::Average);
        const QRect area(frame, QSize(640, 360));
        QCOMPARE(m.render(p, area), boxFiltered(p, view, area));
    }

    // Whole small views and odd exposed areas, averaged: what the window paints below 100 %.
    void averagedAreaEqualsBoxFilter_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("view");
        QTest::addColumn<QRect>("area");
        for (const QSize& p : {QSize(16, 9), QSize(33, 17), QSize(97, 61), QSize(255, 129), QSize(1001, 777)})
            for (const ZoomStep& step : ZoomSteps) {
                const ViewSize v = zoomedSize(p, step);
                if (!step.shrink || v.width < 1 || v.height < 1) continue;
                const QSize view(int(v.width), int(v.height));
                QTest::addRow("%dx%d at %s%%, whole view", p.width(), p.height(), step.name)
                    << p << view << QRect(QPoint(0, 0), view);
                const QRect inner(view.width() / 3, view.height() / 2, (view.width() + 1) / 2,
                                  (view.height() + 1) / 3);
                QTest::addRow("%dx%d at %s%%, inner area", p.width(), p.height(), step.name)
                    << p << view << inner;
            }
        QTest::newRow("1000 to 333") << QSize(1000, 3) << QSize(333, 2) << QRect(0, 0, 333, 2);
        QTest::newRow("140001 wide at 50 %")
            << QSize(140001, 4) << QSize(70000, 2) << QRect(69000, 0, 1000, 2);
        // Reduced one way, enlarged the other: the enlarged axis repeats its nearest pixel.
        QTest::newRow("wide reduced, tall enlarged") << QSize(40, 5) << QSize(9, 11) << QRect(0, 0, 9, 11);
    }
    void averagedAreaEqualsBoxFilter() {
        QFETCH(QSize, photo);
        QFETCH(QSize, view);
        QFETCH(QRect, area);
        const QImage p = striped(photo.width(), photo.height());
        const ZoomMapping m(photo, view, ZoomSampling::Average);
        if (view.height() > photo.height()) {
            // The box filter's cells are empty along an enlarged axis: compare row by row with the nearest
            // one.
            const QImage wide = boxFiltered(p, QSize(view.width(), photo.height()),
                                            QRect(0, 0, view.width(), photo.height()));
            QImage expected(area.size(), QImage::Format_RGB32);
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    expected.setPixel(x, y, wide.pixel(area.x() + x, m.photoY(area.y() + y)));
            QCOMPARE(m.render(p, area), expected);
            return;
        }
        QCOMPARE(m.render(p, area), boxFiltered(p, view, area));
    }

    // Past the view's edges an averaged area is black, as a copy leaves it.
    void averagedAreaPastTheView() {
        const QImage p = striped(26, 22);
        const ZoomMapping m(p.size(), QSize(13, 11), ZoomSampling::Average);
        const QImage out = m.render(p, QRect(-3, 2, 20, 30));
        QCOMPARE(out.copy(3, 0, 13, 9), boxFiltered(p, QSize(13, 11), QRect(0, 2, 13, 9)));
        QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(19, 29), qRgb(0, 0, 0));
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
        const ZoomMapping m(photo, view, ZoomSampling::Drop);
        QCOMPARE(m.render(p, area), p.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area));
    }

    // What 640 x 360 of the view covers in the photo, told to the user before a download: the same whether
    // the view averages or drops.
    void photoRect_data() {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<QRect>("covered");
        QTest::newRow("200 %") << QSize(1280, 720) << 2 << QPoint(0, 0) << QRect(0, 0, 320, 180);
        QTest::newRow("200 %, odd frame") << QSize(1280, 720) << 2 << QPoint(1, 3) << QRect(0, 1, 321, 181);
        QTest::newRow("100 %") << QSize(1280, 720) << 1 << QPoint(5, 7) << QRect(5, 7, 640, 360);
        QTest::newRow("50 %") << QSize(1280, 720) << 0 << QPoint(0, 0) << QRect(0, 0, 1280, 720);
        QTest::newRow("25 %") << QSize(5120, 2880) << -1 << QPoint(3, 2) << QRect(12, 8, 2560, 1440);
        QTest::newRow("12.5 %") << QSize(5120, 2880) << -2 << QPoint(0, 0) << QRect(0, 0, 5120, 2880);
        // 5119 / 1279 columns: 1 * 5119 / 1279 = 4, 641 * 5119 / 1279 = 2565.
        QTest::newRow("25 %, odd photo")
            << QSize(5119, 2880) << -1 << QPoint(1, 1) << QRect(4, 4, 2561, 1440);
        QTest::newRow("12.5 %, odd photo, whole view")
            << QSize(5127, 2887) << -2 << QPoint(0, 0) << QRect(0, 0, 5127, 2887);
    }
    void photoRect() {
        QFETCH(QSize, photo);
        QFETCH(int, code);
        QFETCH(QPoint, frame);
        QFETCH(QRect, covered);
        const ViewSize v = zoomedSize(photo, *zoomStepByCode(code));
        for (ZoomSampling sampling : {ZoomSampling::Average, ZoomSampling::Drop}) {
            const ZoomMapping m(photo, QSize(int(v.width), int(v.height)), sampling);
            QCOMPARE(m.photoRect(QRect(frame, QSize(640, 360))), covered);
        }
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

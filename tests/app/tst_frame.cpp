// The frame's arithmetic over the photo view.
#include "FramePlacement.h"

#include <QTest>

// Checks the functions that place a 640 by 360 frame on a photo view after a mouse press, a mouse
// move and a key step. Each check is a pair: a _data method fills a table, and QtTest runs the
// method of the same name once per row, which fetches the cells by column name. Most expected
// values come from centring the frame on the point, or adding the step, and then holding it within
// the view. No state passes from row to row.
Q_DECLARE_METATYPE(ViewGeometry)

class TestFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mouseDown_data() {
        QTest::addColumn<ViewGeometry>("view");
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<bool>("onFrame");
        QTest::addColumn<QPoint>("expected");
        const ViewGeometry v2000{0, 0, 2000, 1000};
        // Centring takes half the frame, 320 by 180, off the point: (100, 50) gives (-220, -130),
        // which is held at (0, 0).
        QTest::newRow("view near top left") << v2000 << QPoint(100, 50) << false << QPoint(0, 0);
        // The far limit is the view's size less the frame's: 2000 - 640 = 1360 and 1000 - 360 =
        // 640, so the centred (1580, 770) is pulled back to it.
        QTest::newRow("view near bottom right") << v2000 << QPoint(1900, 950) << false << QPoint(1360, 640);
        QTest::newRow("view middle") << v2000 << QPoint(1000, 500) << false << QPoint(680, 320);
        const ViewGeometry scrolled{-100, 0, 2000, 1000};
        QTest::newRow("frame on scrolled view") << scrolled << QPoint(500, 300) << true << QPoint(0, 120);
        // The near limit is the view's own origin, not zero: 100 - 320 = -220 is held at -100.
        QTest::newRow("view scrolled, left of view")
            << scrolled << QPoint(100, 300) << false << QPoint(-100, 120);
        const ViewGeometry exact{0, 0, 640, 360};
        QTest::newRow("view exactly frame size") << exact << QPoint(600, 300) << false << QPoint(0, 0);
    }
    void mouseDown() {
        QFETCH(ViewGeometry, view);
        QFETCH(QPoint, p);
        QFETCH(bool, onFrame);
        QFETCH(QPoint, expected);
        QCOMPARE(frameAfterMouseDown(p, view, onFrame), expected);
    }

    void mouseMove_data() {
        QTest::addColumn<ViewGeometry>("view");
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<QPoint>("eventPos");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QPoint>("expected");
        const ViewGeometry v{0, 0, 2000, 1000};
        // Both centred values fall below zero (300 - 320 and 170 - 180) and no position comes
        // back. One negative value alone is clamped instead, as the "left edge" row shows.
        QTest::newRow("both negative: stays") << v << QPoint(300, 170) << QPoint(5, 5) << false << QPoint();
        QTest::newRow("middle") << v << QPoint(1000, 500) << QPoint(5, 5) << true << QPoint(680, 320);
        QTest::newRow("clamped right and bottom")
            << v << QPoint(1990, 990) << QPoint(5, 5) << true << QPoint(1360, 640);
        QTest::newRow("left edge") << v << QPoint(100, 500) << QPoint(5, 5) << true << QPoint(0, 320);
        const ViewGeometry s{-100, -50, 2000, 1000};
        // With the event at (0, 0) the result is (0, 0), not the (180, 220) the next row gets from
        // the same point and view.
        QTest::newRow("scrolled, event at left edge")
            << s << QPoint(500, 400) << QPoint(0, 0) << true << QPoint(0, 0);
        QTest::newRow("scrolled, inside")
            << s << QPoint(500, 400) << QPoint(10, 10) << true << QPoint(180, 220);
    }
    void mouseMove() {
        QFETCH(ViewGeometry, view);
        QFETCH(QPoint, p);
        QFETCH(QPoint, eventPos);
        QFETCH(bool, moves);
        QFETCH(QPoint, expected);
        const auto r = frameAfterMouseMove(p, eventPos, view);
        // QCOMPARE leaves the method when it fails, so the optional is read below only when it
        // holds a value.
        QCOMPARE(r.has_value(), moves);
        if (moves) QCOMPARE(*r, expected);
    }

    // A key press moves the frame by its step and keeps it on the view, scrolled or not.
    void step_data() {
        QTest::addColumn<ViewGeometry>("view");
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<QPoint>("expected");
        const ViewGeometry v{0, 0, 2000, 1000};
        QTest::newRow("one right") << v << QPoint(5, 7) << QPoint(1, 0) << QPoint(6, 7);
        QTest::newRow("ten up") << v << QPoint(5, 17) << QPoint(0, -10) << QPoint(5, 7);
        QTest::newRow("stops at the left edge") << v << QPoint(5, 7) << QPoint(-10, 0) << QPoint(0, 7);
        QTest::newRow("stops at the top edge") << v << QPoint(5, 0) << QPoint(0, -1) << QPoint(5, 0);
        QTest::newRow("stops at the right edge") << v << QPoint(1355, 7) << QPoint(10, 0) << QPoint(1360, 7);
        QTest::newRow("stops at the bottom edge") << v << QPoint(5, 640) << QPoint(0, 1) << QPoint(5, 640);
        const ViewGeometry s{-100, -50, 2000, 1000};
        QTest::newRow("scrolled: to the view's own left edge")
            << s << QPoint(-95, 0) << QPoint(-10, 0) << QPoint(-100, 0);
        // The limits shift with the origin: -100 + 2000 - 640 = 1260 and -50 + 1000 - 360 = 590.
        // The step alone would reach (1265, 595).
        QTest::newRow("scrolled: right edge moves with the view")
            << s << QPoint(1255, 585) << QPoint(10, 10) << QPoint(1260, 590);
        const ViewGeometry exact{0, 0, 640, 360};
        QTest::newRow("view of the frame's size: no room")
            << exact << QPoint(0, 0) << QPoint(1, 1) << QPoint(0, 0);
    }
    void step() {
        QFETCH(ViewGeometry, view);
        QFETCH(QPoint, frame);
        QFETCH(QPoint, step);
        QFETCH(QPoint, expected);
        QCOMPARE(frameAfterStep(frame, step, view), expected);
    }
};

QTEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"

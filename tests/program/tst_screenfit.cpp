// Windows on small screens: the main window's client size and position, and the rooms the virtual unit's
// panel may take beside the main window.
#include "ProgramWindows.h"
#include "ScreenFit.h"

#include <QRegion>
#include <QTest>

class TestScreenFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clientSize_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        const QSize window(978, 726);
        const QMargins none, framed(4, 28, 4, 4);
        QTest::newRow("1920 x 1080: as it is") << window << framed << QRect(0, 0, 1920, 1080) << window;
        QTest::newRow("exactly room") << window << framed << QRect(0, 0, 986, 758) << window;
        // 1600 x 1000 at 150 %: too low, so it scrolls up and down and gains the scroll bar's width.
        QTest::newRow("1067 x 667") << window << none << QRect(0, 0, 1067, 667) << QSize(978 + 16, 667);
        QTest::newRow("1067 x 667 framed") << window << framed << QRect(0, 0, 1067, 667) << QSize(994, 635);
        // Too narrow only: it scrolls sideways and gains the scroll bar's height.
        QTest::newRow("900 x 1000") << window << none << QRect(0, 0, 900, 1000) << QSize(900, 726 + 16);
        QTest::newRow("both") << window << none << QRect(0, 0, 800, 600) << QSize(800, 600);
        // No room for the scroll bar beside the content: the content gives way.
        QTest::newRow("1 pixel wider") << window << none << QRect(0, 0, 979, 700) << QSize(979, 700);
    }

    void clientSize() {
        QFETCH(QSize, natural);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        QCOMPARE(fittedClientSize(natural, frame, available, 16), expected);
    }

    void keptInside_data() {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("fits where wanted") << QPoint(4, 4) << QSize(986, 600) << QPoint(4, 4);
        QTest::newRow("moved up") << QPoint(4, 4) << QSize(1002, 667) << QPoint(4, 0);
        QTest::newRow("moved left and up") << QPoint(300, 300) << QSize(1067, 667) << QPoint(0, 0);
        QTest::newRow("larger than the area: its corner")
            << QPoint(50, 50) << QSize(2000, 2000) << QPoint(0, 0);
    }

    void keptInside() {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, frame);
        QFETCH(QPoint, expected);
        QCOMPARE(keepInside(wanted, frame, QRect(0, 0, 1067, 667)), expected);
    }

    // Right of the main window, left of it, then over its photo view between its buttons and its status line.
    void panelRoomsInOrder() {
        const QRect mainFrame(4, 4, 986, 758);
        const QRect view(QPoint(8, 132), QPoint(969, 723));
        const QList<PanelRoom> wide = panelRooms(mainFrame, view, QRect(0, 0, 1920, 1050));
        QCOMPARE(wide.size(), 2);
        QCOMPARE(wide[0].frame, QRect(QPoint(998, 0), QPoint(1919, 1049)));
        QCOMPARE(wide[0].alignment, Qt::AlignLeft | Qt::AlignTop);
        QCOMPARE(wide[1].frame, QRect(QPoint(16, 140), QPoint(961, 715)));
        QCOMPARE(wide[1].alignment, Qt::AlignRight | Qt::AlignBottom);

        // Moved right on the screen: a room on its left too.
        const QList<PanelRoom> both =
            panelRooms(mainFrame.translated(600, 0), view.translated(600, 0), QRect(0, 0, 1920, 1050));
        QCOMPARE(both.size(), 3);
        QCOMPARE(both[1].frame, QRect(QPoint(0, 0), QPoint(595, 1049)));
        QCOMPARE(both[1].alignment, Qt::AlignRight | Qt::AlignTop);

        // 1067 x 667: a strip of 65 pixels on the right, then the view, which the screen's edge cuts.
        const QList<PanelRoom> small = panelRooms(
            QRect(0, 0, 994, 667), QRect(QPoint(-4, 101), QPoint(961, 614)), QRect(0, 0, 1067, 667));
        QCOMPARE(small.size(), 2);
        QCOMPARE(small.first().frame.width(), 1067 - 994 - 8);
        QCOMPARE(small.last().frame, QRect(QPoint(4, 109), QPoint(953, 606)));
    }

    // A window opened beside others goes where it covers least of them: checked against every position,
    // each counted through QRegion (on a quarter-size screen, so that every position can be tried).
    void leastCovering_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QList<QRect>>("others");
        const QRect main(1, 1, 247, 188), panel(250, 1, 215, 214);
        QTest::newRow("room beside") << QSize(100, 75) << QList<QRect>{main};
        QTest::newRow("beside both: none free") << QSize(268, 180) << QList<QRect>{main, panel};
        QTest::newRow("overlapping others") << QSize(200, 150) << QList<QRect>{main, QRect(40, 60, 180, 100)};
        QTest::newRow("a gap too narrow")
            << QSize(150, 100) << QList<QRect>{QRect(0, 0, 200, 270), QRect(330, 0, 150, 270)};
        QTest::newRow("as large as the screen") << QSize(480, 270) << QList<QRect>{main, panel};
    }

    void leastCovering() {
        QFETCH(QSize, frame);
        QFETCH(QList<QRect>, others);
        const QRect available(0, 0, 480, 270);
        QRegion taken;
        for (const QRect& o : others)
            taken += o;
        const auto covered = [&](QRect r) {
            qint64 n = 0;
            for (const QRect& part : taken& r)
                n += qint64(part.width()) * part.height();
            return n;
        };
        const QPoint preferred(256, 1);
        const QPoint at = ::leastCovering(frame, available, others, preferred);
        const QRect placed(at, frame);
        QVERIFY(available.contains(placed));
        QCOMPARE(coveredArea(placed, others), covered(placed));
        // The least, and of the places as good the nearest to the one wanted.
        qint64 least = -1, nearest = 0;
        const auto distance = [&](QPoint p) {
            const qint64 dx = p.x() - preferred.x(), dy = p.y() - preferred.y();
            return dx * dx + dy * dy;
        };
        for (int y = 0; y + frame.height() <= available.height(); ++y)
            for (int x = 0; x + frame.width() <= available.width(); ++x) {
                const qint64 c = covered(QRect(QPoint(x, y), frame)), d = distance(QPoint(x, y));
                if (least < 0 || c < least || (c == least && d < nearest)) {
                    least = c;
                    nearest = d;
                }
            }
        QCOMPARE(covered(placed), least);
        QCOMPARE(distance(at), nearest);
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"

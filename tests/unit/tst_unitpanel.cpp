// The panel: its mode buttons steer the unit, and it shows what the unit received and holds.
#include "LinkSettings.h"
#include "UnitFaults.h"
#include "UnitPanel.h"
#include "VirtualUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

class TestUnitPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modeButtonsSteerTheUnit_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("mode");
        QTest::newRow("data") << "btnModeData" << int(ScreenMode::DataTransfer);
        QTest::newRow("error") << "btnModeError" << int(ScreenMode::Error);
        QTest::newRow("demo") << "btnModeDemo" << int(ScreenMode::Demo);
    }

    void modeButtonsSteerTheUnit() {
        QFETCH(QString, button);
        QFETCH(int, mode);
        VirtualUnit unit;
        UnitPanel panel(&unit);
        auto* b = panel.findChild<QPushButton*>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(int(unit.mode()), mode);
        unit.receive(QByteArray(CommandPreamble) + "A0\r");
        QCOMPARE(unit.takeOutput(), QByteArray(1, screenModeLetter(ScreenMode(mode))) + "\r\n");
    }

    void showsLinesScreenAndSlots() {
        VirtualUnit unit;
        UnitPanel panel(&unit);
        unit.receive(QByteArray(CommandPreamble) + "R05\r");
        QImage photo(640, 360, QImage::Format_RGB32);
        photo.fill(Qt::green);
        unit.setSlotPhoto(3, photo);
        panel.refresh();
        QVERIFY(panel.findChild<QPushButton*>("btnModeError")->isChecked());
        QVERIFY(panel.findChild<QPlainTextEdit*>("memoLog")->toPlainText().contains("> R05"));
        QCOMPARE(
            panel.findChild<QLabel*>("lblScreen")->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            unit.screenImage());
        QVERIFY(!panel.findChild<QLabel*>("lblSlot3")->pixmap().isNull());
        QVERIFY(panel.findChild<QLabel*>("lblSlot1")->pixmap().isNull());
    }

    // Everything the panel shows is in the program's language: no English word is left on it, the command
    // lines it logs aside.
    void speaksJapanese() {
        VirtualUnit unit;
        UnitPanel panel(&unit);
        unit.injectFault(UnitFault::Busy, 1);
        unit.receive(QByteArray(CommandPreamble) + "A0\r");
        unit.receive(QByteArray(CommandPreamble) + "H2\r");
        unit.receive(QByteArray(CommandPreamble) + "ZZ\r");
        unit.clearFaults();
        unit.injectFault(UnitFault::PullCable, 0);
        panel.refresh();
        QStringList shown{panel.windowTitle()};
        for (const QLabel* l : panel.findChildren<QLabel*>())
            shown << l->text() << l->toolTip();
        for (const QAbstractButton* b : panel.findChildren<QAbstractButton*>())
            shown << b->text();
        for (const QGroupBox* g : panel.findChildren<QGroupBox*>())
            shown << g->title();
        const auto* faults = panel.findChild<QComboBox*>("cmbFault");
        for (int i = 0; i < faults->count(); ++i)
            shown << faults->itemText(i);
        const QStringList log = panel.findChild<QPlainTextEdit*>("memoLog")->toPlainText().split('\n');
        const QStringList events = log.filter(QRegularExpression("^\\* "));
        QCOMPARE(events.size(), 6);
        shown << events;
        const QRegularExpression english("[A-Za-z]{4,}");
        for (const QString& text : shown)
            QVERIFY2(!english.match(text).hasMatch(), qPrintable(text));
        QCOMPARE(panel.findChild<QLabel*>("lblSlot1")->text(), QStringLiteral("スロット1: 空き"));
        QCOMPARE(events.first(), QStringLiteral("* 障害 ビジー (W) で応答=1"));
        QCOMPARE(panel.findChild<QLabel*>("lblState")->text(), QStringLiteral("ケーブルが抜かれています"));
    }

    // The screen scales down, keeping 4:3, until the panel fits its room, in the first form that lets it
    // be largest: beside the buttons, the faults in a column of their own for a low room, one column for a
    // narrow one. A room too small keeps the smallest in the usual form.
    void screenScalesDownToFit_data() {
        QTest::addColumn<int>("narrower"); ///< the room's width short of the full panel's (0: `room`)
        QTest::addColumn<QSize>("room");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("form");
        const int columns = int(UnitPanel::Form::Columns), wide = int(UnitPanel::Form::Wide),
                  tall = int(UnitPanel::Form::Tall);
        QTest::newRow("room for the full panel") << 0 << QSize() << true << columns;
        QTest::newRow("200 narrower") << 200 << QSize() << true << columns;
        QTest::newRow("no room") << 2000 << QSize() << false << columns;
        // Beside the main window at 1366 x 768; over its view at 1280 x 800 at 150 %.
        QTest::newRow("narrow and high") << 0 << QSize(360, 736) << true << tall;
        QTest::newRow("wide and low") << 0 << QSize(700, 310) << true << wide;
    }

    void screenScalesDownToFit() {
        QFETCH(int, narrower);
        QFETCH(QSize, room);
        QFETCH(bool, fits);
        QFETCH(int, form);
        VirtualUnit unit;
        UnitPanel panel(&unit);
        panel.setScreenWidth(640);
        const QSize full = panel.sizeHint();
        if (room.isEmpty()) room = QSize(full.width() - narrower, full.height());
        QCOMPARE(panel.fitInto(room), fits);
        QCOMPARE(int(panel.form()), form);
        const QSize screen = panel.findChild<QLabel*>("lblScreen")->size();
        QCOMPARE(screen.width() * 3, screen.height() * 4);
        QCOMPARE(screen.width(), panel.screenWidth());
        if (narrower == 0 && room == full) QCOMPARE(screen.width(), 640);
        // The screen view shows the whole screen at its size.
        QCOMPARE(panel.findChild<QLabel*>("lblScreen")->pixmap().size(), screen);
        if (fits) {
            const QSize least = panel.minimumSizeHint();
            QVERIFY(least.width() <= room.width() && least.height() <= room.height());
            // The largest that fits: one step more would not, in any form.
            if (screen.width() < 640) {
                for (UnitPanel::Form f : UnitPanel::allForms) {
                    panel.setForm(f);
                    panel.setScreenWidth(screen.width() + 32);
                    const QSize need = panel.minimumSizeHint();
                    QVERIFY2(need.width() > room.width() || need.height() > room.height(),
                             qPrintable(QString::number(int(f))));
                }
            }
        } else {
            QCOMPARE(screen.width(), UnitPanel::kMinScreenWidth);
        }
    }
};

QTEST_MAIN(TestUnitPanel)
#include "tst_unitpanel.moc"

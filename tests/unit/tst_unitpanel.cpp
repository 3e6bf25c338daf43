// The panel: its mode buttons steer the unit, and it shows what the unit received and holds.
#include "LinkSettings.h"
#include "UnitPanel.h"
#include "VirtualUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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
};

QTEST_MAIN(TestUnitPanel)
#include "tst_unitpanel.moc"

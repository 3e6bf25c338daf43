// The drawing and placement commands: controls set -> exact bytes on the wire, the history line, the reply
// log.
#include "Cp932.h"
#include "DrawCommands.h"
#include "Flags.h"
#include "MemoLines.h"
#include "RecordingDialogs.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"

#include <QTest>
#include <functional>

using Setup = std::function<void(const ToolWindowTesting&)>;
Q_DECLARE_METATYPE(Setup)

namespace {

QByteArray sjis(const QString& s) {
    return *toCp932(s);
}

void pick(QComboBox* list, const QString& text) {
    const int i = list->findText(text);
    QVERIFY2(i >= 0, qPrintable(list->objectName() + ": " + text));
    list->setCurrentIndex(i);
}

const QString kInitialText = QStringLiteral("０１２３４５６７８９").repeated(4);

} // namespace

class TestDrawCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    RecordingDialogs boxes;

    ToolWindowTesting controls() const { return rig->tool().testing(); }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 100;
        DLStr = {};
        ShapeParams = {};
        rig = std::make_unique<ToolRig>();
        boxes.clear();
    }
    void cleanup() { rig.reset(); }

    void colourPacking_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("rgb565");
        QTest::newRow("white") << QColor(255, 255, 255) << 0xFFFF;
        QTest::newRow("black") << QColor(0, 0, 0) << 0x0000;
        QTest::newRow("red") << QColor(255, 0, 0) << 0xF800;
        QTest::newRow("green") << QColor(0, 255, 0) << 0x07E0;
        QTest::newRow("blue") << QColor(0, 0, 255) << 0x001F;
        QTest::newRow("grey 128") << QColor(128, 128, 128) << 0x8410;
        QTest::newRow("low bits dropped") << QColor(7, 3, 7) << 0x0000;
    }
    void colourPacking() {
        QFETCH(QColor, colour);
        QFETCH(int, rgb565);
        const uint32_t value = colorValue(colour);
        QCOMPARE(int(ToRgb565(value)), rgb565);
        QCOMPARE(value & 0xFF, uint32_t(colour.red())); // red in the low byte
        QCOMPARE(value >> 8 & 0xFF, uint32_t(colour.green()));
        QCOMPARE(value >> 16, uint32_t(colour.blue())); // nothing above blue
    }

    void commands_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("history"); // null: no history line

        auto row = [](const char* name, Setup setup, const char* button, const QByteArray& wire,
                      const QString& history) {
            QTest::newRow(name) << setup << QString(button) << wire << history;
        };
        const Setup none = [](const ToolWindowTesting&) {};

        // Placements: X and Y from the group's lists, in hex.
        row(
            "PP: part kind before the coordinates, 639/479 as 27F/1DF",
            [](const ToolWindowTesting& u) {
                u.shownPart()->setCurrentIndex(18);
                pick(u.partPlace().x, "639");
                pick(u.partPlace().y, "479");
            },
            "btnSetparts", framed("PP1227F1DF"), "PP1227F1DF");
        row("PP: first items", none, "btnSetparts", framed("PP00000000"), "PP00000000");
        row(
            "GA: no text stored yet, no data",
            [](const ToolWindowTesting& u) {
                pick(u.arrowPlace().x, "10");
                pick(u.arrowPlace().y, "20");
                u.arrowKind()->setCurrentIndex(2);
            },
            "btnArrowKind", "GA00A01402\r", "GA00A01402");
        row(
            "GA: carries the last icon name",
            [](const ToolWindowTesting& u) {
                u.iconSetName()->setText(QStringLiteral("ＡＢ"));
                u.iconSetButton()->click();
                pick(u.arrowPlace().x, "10");
                pick(u.arrowPlace().y, "20");
            },
            "btnArrowKind", "GA00A01400" + sjis("ＡＢ") + "\r", QStringLiteral("GA00A01400ＡＢ"));
        row(
            "GI: last illustration",
            [](const ToolWindowTesting& u) {
                pick(u.illustPlace().x, "639");
                u.illust()->setCurrentIndex(8);
            },
            "btnillust", "GI27F00008\r", "GI27F00008");
        row(
            "GI: carries the last large-number text",
            [](const ToolWindowTesting& u) {
                u.largeNumberText()->setText("9.9KW");
                u.largeNumberExButton()->click();
            },
            "btnillust",
            "GI00000000"
            "9.9KW\r",
            "GI000000009.9KW");
        row(
            "GN: the empty last glyph is 0D, XL size",
            [](const ToolWindowTesting& u) {
                pick(u.largeNumberPlace().x, "1");
                pick(u.largeNumberPlace().y, "2");
                u.largeNumber()->setCurrentIndex(13);
                u.largeNumberXL()->setChecked(true);
            },
            "btnLargeNum", framed("GN0010020D1"), "GN0010020D1");
        row(
            "GN: L size", [](const ToolWindowTesting& u) { u.largeNumber()->setCurrentIndex(10); },
            "btnLargeNum", framed("GN0000000A0"), "GN0000000A0");
        row(
            "GL: XL size",
            [](const ToolWindowTesting& u) {
                pick(u.largeCharPlace().x, "300");
                pick(u.largeCharPlace().y, "255");
                u.largeChar()->setCurrentIndex(3);
                u.largeCharXL()->setChecked(true);
            },
            "btnLargeChr", framed("GL12C0FF031"), "GL12C0FF031");
        row(
            "TX: the typed number, XL",
            [](const ToolWindowTesting& u) {
                pick(u.largeNumberExPlace().x, "100");
                pick(u.largeNumberExPlace().y, "200");
                u.largeNumberExXL()->setChecked(true);
            },
            "btnLargeNumEx",
            "TX0640C81"
            "1234.56 KW\r",
            "TX0640C811234.56 KW");
        row(
            "GB: icon 39 with its name",
            [](const ToolWindowTesting& u) {
                pick(u.iconPlace().x, "5");
                pick(u.iconPlace().y, "6");
                pick(u.iconIndex(), "39");
            },
            "btnIconset", "GB00500627" + sjis("０１２３４５６") + "\r",
            QStringLiteral("GB00500627０１２３４５６"));
        row("TS: white on black at the origin", none, "btnReflection",
            "TS000000FFFF0000" + sjis(kInitialText) + "\r", "TS000000FFFF0000" + kInitialText);
        row(
            "TS: last grid place 270/1D0, grey on blue",
            [](const ToolWindowTesting& u) {
                pick(u.textPlace().x, "624");
                pick(u.textPlace().y, "464");
                TfrmtoolMain::setSwatch(u.textColour(), QColor(128, 128, 128));
                TfrmtoolMain::setSwatch(u.textBackground(), QColor(0, 0, 255));
                u.text()->setText(QStringLiteral("漢字ｶﾅ"));
            },
            "btnReflection", "TS2701D08410001F" + sjis(QStringLiteral("漢字ｶﾅ")) + "\r",
            QStringLiteral("TS2701D08410001F漢字ｶﾅ"));
        row(
            "TS: empty text", [](const ToolWindowTesting& u) { u.text()->clear(); }, "btnReflection",
            "TS000000FFFF0000\r", "TS000000FFFF0000");

        // Shapes: lists read by index, colour of the swatch, raster op, fill.
        row(
            "TL: XOR red line",
            [](const ToolWindowTesting& u) {
                u.line().x1->setCurrentIndex(639);
                u.line().y1->setCurrentIndex(479);
                u.line().y2->setCurrentIndex(1);
                TfrmtoolMain::setSwatch(u.line().colour, Qt::red);
                u.line().rasterOp->setCurrentIndex(3);
            },
            "btnSetLine", framed("TL27F1DF000001F8003"), "TL27F1DF000001F8003");
        row("TR: frame only, white, overwrite", none, "btnSetRect", framed("TR000000000000FFFF00"),
            "TR000000000000FFFF00");
        row(
            "TR: filled green AND",
            [](const ToolWindowTesting& u) {
                u.rectangle().x1->setCurrentIndex(1);
                u.rectangle().y1->setCurrentIndex(2);
                u.rectangle().x2->setCurrentIndex(3);
                u.rectangle().y2->setCurrentIndex(4);
                TfrmtoolMain::setSwatch(u.rectangle().colour, QColor(0, 255, 0));
                u.rectangle().rasterOp->setCurrentIndex(1);
                u.filled()->setChecked(true);
            },
            "btnSetRect", framed("TR00100200300407E011"), "TR00100200300407E011");
        row(
            "TE: radii 639 and 479, blue OR",
            [](const ToolWindowTesting& u) {
                u.ellipse().x1->setCurrentIndex(320);
                u.ellipse().y1->setCurrentIndex(240);
                u.ellipse().x2->setCurrentIndex(639);
                u.ellipse().y2->setCurrentIndex(479);
                TfrmtoolMain::setSwatch(u.ellipse().colour, QColor(0, 0, 255));
                u.ellipse().rasterOp->setCurrentIndex(2);
                u.filled()->setChecked(true); // the ellipse has no fill field
            },
            "btnSetEllipse", framed("TE1400F027F1DF001F2"), "TE1400F027F1DF001F2");
        row("AR: no text stored yet", none, "btnIconAllR", "AR\r", "AR");
        row(
            "AR: carries the last stored text", [](const ToolWindowTesting& u) { u.textButton()->click(); },
            "btnIconAllR", "AR" + sjis(kInitialText) + "\r", "AR" + kInitialText);

        // Fixed screens: plain, no history line.
        row("PH", none, "btnHeader", framed("PH"), QString());
        row("PF", none, "btnFooter", framed("PF"), QString());
        row("C", none, "btnClr", framed("C"), QString());
        const char* lists[] = {"rdbDay", "rdbMonth", "rdbYear", "rdbPwCtrl", "rdbErrHisto"};
        for (int k = 0; k < 5; ++k) {
            const QByteArray name = "PL0" + QByteArray::number(k);
            const QString radio = lists[k];
            QTest::newRow(name.constData()) << Setup([radio](const ToolWindowTesting& u) {
                u.historyListChoices()->findChild<QRadioButton*>(radio)->setChecked(true);
            }) << QString("btnDispHistList") << framed(name)
                                            << QString();
        }
        const char* graphs[] = {"rdbDayG", "rdbMonthG", "rdbYearG"};
        for (int k = 0; k < 3; ++k) {
            const QByteArray name = "PG0" + QByteArray::number(k);
            const QString radio = graphs[k];
            QTest::newRow(name.constData()) << Setup([radio](const ToolWindowTesting& u) {
                u.historyGraphChoices()->findChild<QRadioButton*>(radio)->setChecked(true);
            }) << QString("btnDispHistGraph")
                                            << framed(name) << QString();
        }
    }

    void commands() {
        QFETCH(Setup, setup);
        QFETCH(QString, button);
        QFETCH(QByteArray, wire);
        QFETCH(QString, history);
        setup(controls());
        const int writesBefore = int(rig->unit->writes().size());
        const QStringList historyBefore = memoLines(controls().commandHistory());
        auto* b = rig->tool().findChild<QPushButton*>(button);
        QVERIFY(b);
        b->click();

        QCOMPARE(rig->unit->writes().size(), writesBefore + 1);
        QCOMPARE(rig->unit->lastWrite(), wire);
        QStringList expectedHistory = historyBefore;
        if (!history.isNull()) expectedHistory << history;
        QCOMPARE(memoLines(controls().commandHistory()), expectedHistory);
        // The unit's reply to this very command is logged.
        QByteArray line = wire.chopped(1);
        if (line.startsWith(CommandPreamble)) line.remove(0, CommandPreambleLength);
        QCOMPARE(memoLines(controls().replyLog()).last(), "R:" + fromCp932(line));
        QVERIFY(boxes.boxes.isEmpty());
    }

    void dataLineLayout() {
        // Whatever a longer line left in the buffer is gone: the rest of it is zero.
        memset(TxBuffer, 0xAA, sizeof TxBuffer);
        QCOMPARE(draw::layoutDataLine("GB00500627", "NAME"), 15);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(TxBuffer), 15), QByteArray("GB00500627NAME\r"));
        QCOMPARE(QByteArray(reinterpret_cast<char*>(TxBuffer) + 15, 100), QByteArray(100, '\0'));
        QCOMPARE(int(TxBuffer[TxBufferSize - 1]), 0);
        QCOMPARE(draw::layoutDataLine("AR", QByteArray(TxBufferSize, 'x')), -1);
    }

    void notANumberSendsZero() {
        QCOMPARE(draw::decimalOrZero("abc"), 0);
        QCOMPARE(draw::decimalOrZero("12"), 12);
    }

    void textCp932CannotHoldIsRefused_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::newRow("string") << "btnReflection"
                                << "txtIputStr";
        QTest::newRow("icon name") << "btnIconset"
                                   << "txtIconName";
        QTest::newRow("large number") << "btnLargeNumEx"
                                      << "txtLargeNum";
    }
    void textCp932CannotHoldIsRefused() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        DLStr.Text = "KEPT";
        rig->tool().findChild<QLineEdit*>(field)->setText(QStringLiteral("A한B"));
        rig->tool().findChild<QPushButton*>(button)->click();
        QVERIFY(rig->unit->writes().isEmpty());
        QVERIFY(memoLines(controls().commandHistory()).isEmpty());
        QCOMPARE(DLStr.Text, QByteArray("KEPT"));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Warning);
        QVERIFY(boxes.boxes[0].text.contains(QStringLiteral("한")));
    }

    void colourButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<QColor>("start");
        QTest::newRow("text colour") << "bntSetColorF"
                                     << "pnlColorF" << QColor(Qt::white);
        QTest::newRow("background") << "bntSetColorB"
                                    << "pnlColorB" << QColor(Qt::black);
        QTest::newRow("line") << "btnGraColF"
                              << "pnlGraColFL" << QColor(Qt::white);
        QTest::newRow("rectangle") << "btnGraColFRect"
                                   << "pnlGraColFRect" << QColor(Qt::white);
        QTest::newRow("ellipse") << "btnGraColFCir"
                                 << "pnlGraColFCir" << QColor(Qt::white);
    }
    void colourButtons() {
        QFETCH(QString, button);
        QFETCH(QString, swatch);
        QFETCH(QColor, start);
        auto* b = rig->tool().findChild<QPushButton*>(button);
        auto* s = rig->tool().findChild<QFrame*>(swatch);
        QCOMPARE(TfrmtoolMain::swatchColor(s), start);
        boxes.colors = {QColor(), QColor(12, 34, 56)};
        b->click(); // cancelled: nothing changes
        QCOMPARE(TfrmtoolMain::swatchColor(s), start);
        b->click();
        QCOMPARE(TfrmtoolMain::swatchColor(s), QColor(12, 34, 56));
        const uint32_t stored = button == "bntSetColorF"   ? DLStr.ForeColor
                                : button == "bntSetColorB" ? DLStr.BackColor
                                                           : ShapeParams.Color;
        QCOMPARE(stored, colorValue(12, 34, 56));
        QVERIFY(rig->unit->writes().isEmpty()); // choosing a colour sends nothing
    }

    void virtualUnitAcceptsEveryCommand_data() {
        QTest::addColumn<QString>("button");
        for (const char* b :
             {"btnSetparts", "btnArrowKind", "btnillust", "btnLargeNum", "btnLargeChr", "btnLargeNumEx",
              "btnIconset", "btnReflection", "btnSetLine", "btnSetRect", "btnSetEllipse", "btnIconAllR",
              "btnHeader", "btnFooter", "btnDispHistList", "btnDispHistGraph", "btnClr"})
            QTest::newRow(b) << QString(b);
    }
    void virtualUnitAcceptsEveryCommand() {
        QFETCH(QString, button);
        rig.reset();
        rig = std::make_unique<ToolRig>(ToolRig::Virtual);
        // Far corners and last items: the unit reads every field where it stands.
        controls().shownPart()->setCurrentIndex(controls().shownPart()->count() - 1);
        controls().illust()->setCurrentIndex(8);
        controls().largeNumber()->setCurrentIndex(13);
        controls().iconIndex()->setCurrentIndex(39);
        controls().ellipse().x2->setCurrentIndex(639);
        controls().ellipse().y2->setCurrentIndex(479);
        controls().largeCharXL()->setChecked(true);
        controls().iconSetButton()->click(); // stores a text for the commands that carry it
        QCOMPARE(memoLines(controls().replyLog()).last(), QStringLiteral("OK"));
        rig->tool().findChild<QPushButton*>(button)->click();
        QCOMPARE(memoLines(controls().replyLog()).size(), 2);
        QCOMPARE(memoLines(controls().replyLog()).last(), QStringLiteral("OK"));
        const QList<QByteArray> lines = simUnit().receivedLines();
        QCOMPARE(lines.size(), 2);
        // The unit read the line the history holds (preamble and CR are the link's, not the line's).
        const QStringList history = memoLines(controls().commandHistory());
        if (history.size() == 2) QCOMPARE(fromCp932(lines.last()), history.last());
    }

    void chosenColourIsSent() {
        boxes.colors = {QColor(128, 128, 128)};
        controls().textColourButton()->click();
        controls().text()->setText("A");
        controls().textButton()->click();
        QCOMPARE(rig->unit->lastWrite(), QByteArray("TS00000084100000A\r"));
    }
};

QTEST_MAIN(TestDrawCommands)
#include "tst_drawcommands.moc"

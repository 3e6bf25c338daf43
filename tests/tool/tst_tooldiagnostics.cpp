// The checks and read-outs of the tool window over a scripted unit: every button of the command table with
// the command it sends and where the answer is shown, the memory tests keeping the window responsive, the
// error-screen refusal and the buffer dump file.
#include "Diagnostics.h"
#include "Flags.h"
#include "JobGate.h"
#include "MainWindowTesting.h"
#include "MemoLines.h"
#include "RecordingDialogs.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Byte i is the low byte of 3 * i + 1, so byte 2 is 7 and byte 85 wraps to 0. The values run
// through the whole byte range.
QByteArray dumpBlock() {
    QByteArray b(8192, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((3 * i + 1) & 0xFF);
    // The first two bytes are set by hand: 0x0A is a line feed, which must not be taken for the
    // end of a text line, and 0xFF is negative as a signed char, which must still be printed as
    // two digits.
    b[0] = 0x0A;
    b[1] = char(0xFF);
    return b;
}

} // namespace

class TestToolDiagnostics : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    RecordingDialogs boxes;
    std::unique_ptr<QTemporaryDir> dir;
    QString oldDir;
    QSet<QByteArray> silent; ///< commands the unit does not answer
    QByteArray dumpAnswer;   ///< what "XB" sends

    ToolWindowTesting controls() const { return rig->tool().testing(); }

    // The commands in the order they were sent, without the preamble in front and the single
    // closing byte. Compared as a whole, the list also shows a command too many.
    QList<QByteArray> sent() const {
        QList<QByteArray> out;
        for (const QByteArray& w : rig->unit->writes())
            out << w.mid(CommandPreambleLength).chopped(1);
        return out;
    }

    QPlainTextEdit* memo(const QString& name) {
        if (name == "main") return frmMain->traceMemo();
        return rig->tool().findChild<QPlainTextEdit*>(name);
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        // Bounds how long the silent-unit tests wait, since nothing else ends a wait for an answer
        // that does not come.
        linkSettings().replyTimeoutMs = 150;
        boxes.clear();
        silent.clear();
        dumpAnswer = dumpBlock();
        dir = std::make_unique<QTemporaryDir>();
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir->path()); // the dump file goes to the current folder
        rig = std::make_unique<ToolRig>(ToolRig::Scripted);
        // Drops whatever was written while the window was being built, so that sent() lists only
        // what a test's click causes.
        rig->unit->clearWritten();
        // Every command answered with two lines and "?"; "E" with the count; "XB" with the raw block.
        rig->unit->onWrite = [this](ScriptedDriver& d, const QByteArray& bytes) {
            const QByteArray t = bytes.mid(CommandPreambleLength).chopped(1);
            // Nothing is fed, so the program's wait can end only by its time-out.
            if (silent.contains(t)) return;
            // The raw block goes out without a line end or a "?" after it, so the receiver has to
            // go by the number of bytes.
            if (t == "XB") return d.feed(dumpAnswer);
            if (t == "E") return d.feed("2\r\n");
            // "S", for example, is answered with "S 1", "S 2" and "?".
            d.feed(t + " 1\r\n" + t + " 2\r\n?\r\n");
        };
    }
    void cleanup() {
        // The window is destroyed before the folder it may write to, and the current folder is
        // restored before that folder is removed.
        rig.reset();
        QDir::setCurrent(oldDir);
        dir.reset();
    }

    // Each row names a button, the list setting it depends on, the exact commands in order, and
    // the one memo that may change. An empty memo name means that none of the three may.
    void commandTable_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("list"); // the drop-down list to set first, or ""
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<QString>(
            "memo"); // where the answer is shown: Memo1, Memo2, main (the main window's)
        QTest::addColumn<QStringList>("shown");
        using C = QList<QByteArray>;
        using S = QStringList;
        const S none;
        // Three lines are fed, but a read-back takes only the first one, so "PR00 2" and "?" must
        // not show up.
        QTest::newRow("read back, first part") << "btnRead"
                                               << "cmbImgParts" << 0 << C{"PR00"} << "Memo1" << S{"PR00 1"};
        // The part number is sent as two hexadecimal digits: index 32 becomes "20".
        QTest::newRow("read back, spare 2") << "btnRead"
                                            << "cmbImgParts" << 32 << C{"PR20"} << "Memo1" << S{"PR20 1"};
        // The memory tests show the complete list, including the closing "?".
        QTest::newRow("SDRAM test") << "btnSdramTest"
                                    << "" << 0 << C{"S"} << "Memo1" << S{"S 1", "S 2", "?"};
        QTest::newRow("FlashROM test") << "btnFROM"
                                       << "" << 0 << C{"F"} << "Memo1" << S{"F 1", "F 2", "?"};
        QTest::newRow("external generation on") << "btnSetExtPwON"
                                                << "" << 0 << C{"TG"} << "Memo1" << S{"TG 1"};
        QTest::newRow("external generation off") << "btnSetExtPwOFF"
                                                 << "" << 0 << C{"TH"} << "Memo1" << S{"TH 1"};
        const char* const lists[][2] = {
            {"btnPwCtrlOFF", "TC0"}, {"btnPwCtrlON", "TC1"}, {"btnOvHeatOFF", "TC2"}, {"btnOvHeatON", "TC3"},
            {"btnGetGRTbl", "J"},    {"btnGetAHTbl", "N"},   {"btnGetCoeffTbl", "U"}};
        // These buttons share one pattern, the full list in Memo2, so their rows are built in a
        // loop and named after the button.
        for (const auto& l : lists) {
            const QString c = QString::fromLatin1(l[1]);
            QTest::newRow(l[0]) << l[0] << "" << 0 << C{l[1]} << "Memo2" << S{c + " 1", c + " 2", "?"};
        }
        QTest::newRow("version, without its ?") << "btnGetVer"
                                                << "" << 0 << C{"Z"} << "Memo2" << S{"Z 1", "Z 2"};
        // The list index starts at 0 and the slot number at 1, so index 2 gives "B3". The unit's
        // answer is shown nowhere.
        QTest::newRow("photo test write, slot 3") << "btnVPicW"
                                                  << "cmbVpic" << 2 << C{"B3"} << "" << none;
        // After the delete the program asks for the count with "E". The "2" it gets back turns
        // into the last line, "格納枚数：2枚".
        QTest::newRow("photo test delete, slot 3")
            << "btnVPicD"
            << "cmbVpic" << 2 << C{"H3", "E"} << "main" << S{"H3 1", "H3 2", "?", "格納枚数：2枚"};
        QTest::newRow("error screen 2") << "Button1"
                                        << "cmbErrNum" << 2 << C{"R02"} << "" << none;
        // Hexadecimal again: 24 is sent as "18".
        QTest::newRow("error screen 24") << "Button1"
                                         << "cmbErrNum" << 24 << C{"R18"} << "" << none;
        // Codes 0 and 1 are turned down before anything is sent, hence the empty command list.
        QTest::newRow("error screen 0 refused") << "Button1"
                                                << "cmbErrNum" << 0 << C{} << "" << none;
        QTest::newRow("error screen 1 refused") << "Button1"
                                                << "cmbErrNum" << 1 << C{} << "" << none;
        // Only the text lines of "XA" reach the memo. The raw block of "XB" goes to the file,
        // which dumpFile() checks.
        QTest::newRow("buffer dump") << "btnGetRecvBuf"
                                     << "" << 0 << C{"XB", "XA"} << "Memo1" << S{"XA 1", "XA 2", "?"};
    }

    void commandTable() {
        QFETCH(QString, button);
        QFETCH(QString, list);
        QFETCH(int, index);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(QString, memo);
        QFETCH(QStringList, shown);
        // Has to happen before the click, because the command is built from the list's current
        // index.
        if (!list.isEmpty()) rig->tool().findChild<QComboBox*>(list)->setCurrentIndex(index);
        QPushButton* b = rig->tool().findChild<QPushButton*>(button);
        // Stops at a mistyped button name in the table instead of calling click() through a null
        // pointer.
        QVERIFY(b);
        b->click();

        QCOMPARE(sent(), commands);
        // All three memos are checked, so an answer that lands in the wrong one, or in two, fails.
        // "this->" is needed because the fetched "memo" hides the method of that name.
        for (const QString& m : {QStringLiteral("Memo1"), QStringLiteral("Memo2"), QStringLiteral("main")})
            QCOMPARE(memoLines(this->memo(m)), m == memo ? shown : QStringList());
        // A refusal is recognised from the row itself: the error-screen button with no commands
        // expected. It is the only case in this table that opens a box.
        const bool refused = button == "Button1" && commands.isEmpty();
        QCOMPARE(boxes.boxes.size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral(" "));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("エラーコードは2以上にしてください"));
            QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::None));
        }
        QVERIFY(b->isEnabled());
        QCOMPARE(int(AwaitingReply), 0); // the photo test write awaits nothing either
        QVERIFY(!JobGate::instance().busy());
    }

    // The memory tests let the window take events between lines, with their own button off; the table
    // read-outs keep it frozen until their list has ended.
    void responsiveness_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<int>("linesSeen"); // lines in the memo when a queued event ran
        QTest::addColumn<bool>("buttonOn"); // the button's state then
        // The unit feeds all three lines at once. A memory test handles events after the first, so
        // the probe sees 1 line; the table read-out shows all 3 before it runs.
        QTest::newRow("SDRAM test") << "btnSdramTest"
                                    << "Memo1" << 1 << false;
        QTest::newRow("FlashROM test") << "btnFROM"
                                       << "Memo1" << 1 << false;
        QTest::newRow("GR table") << "btnGetGRTbl"
                                  << "Memo2" << 3 << true;
    }

    void responsiveness() {
        QFETCH(QString, button);
        QFETCH(QString, memo);
        QFETCH(int, linesSeen);
        QFETCH(bool, buttonOn);
        QPushButton* b = rig->tool().findChild<QPushButton*>(button);
        int seen = -1;
        // Starts as the opposite of the expected state, so the comparison can pass only if the
        // queued event has really set it.
        bool on = !buttonOn;
        // Queued before the click, so it runs the first time events are handled, either inside
        // click() or after it has returned.
        QTimer::singleShot(0, b, [&] {
            seen = int(memoLines(this->memo(memo)).size());
            on = b->isEnabled();
        });
        b->click();
        // For the table read-out the event runs only here, in the macro's own event loop, as
        // click() has handled none. For the memory tests it has already run.
        QTRY_VERIFY(seen >= 0);
        QCOMPARE(seen, linesSeen);
        QCOMPARE(on, buttonOn);
        QVERIFY(b->isEnabled());
    }

    // A list ends when the unit stops answering, with a line that says so instead of a stale reply.
    void unitSilent_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("memo");
        QTest::newRow("list") << "btnGetGRTbl" << QByteArray("J") << "Memo2";
        QTest::newRow("memory test") << "btnSdramTest" << QByteArray("S") << "Memo1";
        QTest::newRow("single reply") << "btnRead" << QByteArray("PR00") << "Memo1";
    }

    void unitSilent() {
        QFETCH(QString, button);
        QFETCH(QByteArray, command);
        QFETCH(QString, memo);
        // Takes effect at once, because the unit's handler looks the command up at each write.
        silent << command;
        QElapsedTimer t;
        t.start();
        rig->tool().findChild<QPushButton*>(button)->click();
        // Far above the 150 ms reply time-out, so a slow machine passes, but a wait that hardly
        // ends does not.
        QVERIFY(t.elapsed() < 3000);
        // The memo must hold the no-answer text and nothing else, so not a single reply line may
        // come before it.
        QCOMPARE(memoLines(this->memo(memo)), QStringList{noAnswerText(TFtdiUSB::WaitEnd::Timeout)});
    }

    void dumpFile() {
        controls().bufferDumpButton()->click();
        const QStringList files = QDir().entryList({"*.csv"}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression("^\\d{14}\\.csv$").match(files[0]).hasMatch());
        QFile f(files[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 8192 + 3 + 1); // the last CR LF ends the last line
        QCOMPARE(lines[0], QByteArray("0x0A\r"));
        QCOMPARE(lines[1], QByteArray("0xFF\r"));
        QCOMPARE(lines[2], QByteArray("0x07\r"));
        QCOMPARE(lines.mid(8192), (QList<QByteArray>{"XA 1\r", "XA 2\r", "?\r", ""}));
        QVERIFY(boxes.boxes.isEmpty());
    }

    void shortDumpLeavesNoFile() {
        dumpAnswer = dumpBlock().left(4000);
        controls().bufferDumpButton()->click();
        QVERIFY(QDir().entryList(QDir::Files).isEmpty());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QVERIFY(boxes.boxes[0].text.contains("8192"));
        QCOMPARE(sent(), QList<QByteArray>{"XB"});
    }
};

QTEST_MAIN(TestToolDiagnostics)
#include "tst_tooldiagnostics.moc"

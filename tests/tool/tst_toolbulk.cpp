// The bulk write and the font write from the tool window against the virtual unit: files from the current
// folder only, the job log with its time stamps, the window's busy and idle state, and the job ending with a
// message at a missing file or a silent unit.
#include "BulkWrite.h"
#include "Flags.h"
#include "FontStream.h"
#include "JobGate.h"
#include "MainWindowTesting.h"
#include "MemoLines.h"
#include "PixelStream.h"
#include "RecordingDialogs.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"
#include "WireBytes.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Matches three digit groups parted by single spaces, the last of one to three digits: "05 09 7"
// fits. The anchors keep out other log lines such as "0" or "開始:30".
const QRegularExpression kStamp(QStringLiteral("^\\d\\d \\d\\d \\d{1,3}$"));

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The job log with every time stamp replaced by "<time>".
QStringList jobLog(const QPlainTextEdit* memo) {
    QStringList lines = memoLines(memo);
    for (QString& l : lines)
        if (kStamp.match(l).hasMatch()) l = QStringLiteral("<time>");
    return lines;
}

} // namespace

class TestToolBulk : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    // Lives as long as the test object, unlike rig and dir, so init() has to clear it to keep one
    // test's boxes out of the next one's counts.
    RecordingDialogs boxes;
    std::unique_ptr<QTemporaryDir> dir;
    QString oldDir;

    TfrmtoolMain& tool() { return rig->tool(); }
    ToolWindowTesting controls() const { return rig->tool().testing(); }
    static VirtualUnit& unit() { return simUnit(); }

private Q_SLOTS:
    // The order matters: flags and time-out are set before the window exists, and the current
    // folder is switched before a job can look for its files.
    void init() {
        resetSharedFlags();
        // Long enough for a unit that answers. The tests that provoke missing answers shorten it,
        // so that they do not wait this long for each one.
        linkSettings().replyTimeoutMs = 1500;
        boxes.clear();
        // The job reads the current folder: a copy of the shipped samples, never the samples themselves.
        dir = std::make_unique<QTemporaryDir>();
        // The variable must name the folder that holds "parts" and the font file. A font that
        // cannot be copied from there fails the test in init().
        const QDir data(qEnvironmentVariable("KESTROVA_DATA_DIR"));
        // QFile::copy does not create folders, so "parts" has to exist before the loop copies into
        // it.
        QVERIFY(QDir(dir->path()).mkdir("parts"));
        for (const QString& name : QDir(data.filePath("parts")).entryList(QDir::Files))
            QVERIFY(QFile::copy(data.filePath("parts/" + name), dir->filePath("parts/" + name)));
        QVERIFY(QFile::copy(data.filePath(FontFileName), dir->filePath(FontFileName)));
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir->path());
        rig = std::make_unique<ToolRig>(ToolRig::Virtual);
        // Comes last, so that the line counts in the tests start from zero, whatever the unit
        // received while the window was being built.
        unit().clearReceivedLines();
    }
    void cleanup() {
        // The window goes first, while its folder still exists. The old current folder is restored
        // before the temporary one is deleted, because Windows does not remove a folder that is in
        // use as a current folder.
        rig.reset();
        QDir::setCurrent(oldDir);
        dir.reset();
    }

    void bulkWrite() {
        QStringList captions;
        bool stopOnWhileBusy = false;
        QObject watch;
        connect(&tool(), &QWidget::windowTitleChanged, &watch, [&](const QString& t) {
            captions << t;
            if (t.startsWith(QStringLiteral("ダウンロード")))
                stopOnWhileBusy |= controls().stopButton()->isEnabled();
        });
        controls().writeAllPartsButton()->click();

        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('\n')));
        for (int n : bulkPartNumbers())
            QCOMPARE(unit().flashPart(n), wireBytes(QImage(partFileName(n))));
        QCOMPARE(unit().iconSet(0), wireBytes(QImage(iconSetFileName(0))));
        QCOMPARE(unit().iconSet(1), wireBytes(QImage(iconSetFileName(1))));
        QCOMPARE(unit().font(), fileBytes(FontFileName));
        QCOMPARE(unit().slotPhoto(5), wireBytes(FitPicture(QImage(DemoFileName))));
        QCOMPARE(unit().receivedLines().size(), 19 + 2 + 1 + 1 + 1);

        QStringList expected;
        for (int n = 0; n <= 18; ++n)
            expected << QStringLiteral("開始:%1").arg(n) << "<time>" << QStringLiteral("完了:%1").arg(n)
                     << "<time>";
        expected << "アイコン一括ライト"
                 << "<time>"
                 << "アイコン一括ライト完了"
                 << "<time>"
                 << "メンテアイコン一括ライト"
                 << "<time>"
                 << "メンテアイコン一括ライト完了"
                 << "<time>"
                 << "開始:30"
                 << "<time>"
                 << "完了:30"
                 << "<time>"
                 << "フォント"
                 << "<time>"
                 << "0" << FontDoneLabel << "<time>"
                 << "demo開始"
                 << "<time>"
                 << "demo終了"
                 << "<time>";
        QCOMPARE(jobLog(controls().jobLog()), expected);
        // Each "W" and "L" announcement's lines are logged (the unit's line and "?"); "IW" and "MW" are not.
        const QStringList replies = memoLines(controls().replyLog());
        QCOMPARE(replies.size(), 2 * 21);
        QCOMPARE(replies.filter(QRegularExpression("^\\?$")).size(), 21);

        QCOMPARE(captions.first(), QStringLiteral("ダウンロード 0 %完了"));
        QVERIFY(captions.contains(QStringLiteral("ダウンロード 99 %完了")));
        QVERIFY(stopOnWhileBusy);
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
        for (QWidget* b : {static_cast<QWidget*>(controls().writePartButton()),
                           static_cast<QWidget*>(controls().writeIconsButton()),
                           static_cast<QWidget*>(controls().writeFontButton())})
            QVERIFY(b->isEnabled());
        QCOMPARE(frmMain->TargetSlot, 5);
        QCOMPARE(frmMain->testing().pictureHolder()->picture(),
                 QImage(DemoFileName).convertToFormat(QImage::Format_RGB32));
        QCOMPARE(int(TransferRunning), 0);
        QCOMPARE(int(AwaitingReply), 0);
        QVERIFY(!JobGate::instance().busy());
    }

    // A missing file ends the job at its step with a message naming it; the steps before it stay written and
    // the window is idle again.
    void endsAtMissingFile() {
        QVERIFY(QFile::remove("parts/7.bmp"));
        controls().writeAllPartsButton()->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains("7.bmp"), qPrintable(boxes.boxes[0].text));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Error));
        for (int n = 0; n <= 18; ++n)
            QCOMPARE(unit().flashPart(n).isEmpty(), n >= 7);
        QCOMPARE(unit().receivedLines().size(), 7);
        const QStringList log = jobLog(controls().jobLog());
        QCOMPARE(log.mid(log.size() - 3), (QStringList{"完了:6", "<time>", "<time>"}));
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
        QVERIFY(controls().writePartButton()->isEnabled());
        QVERIFY(controls().writeIconsButton()->isEnabled());
        QVERIFY(!JobGate::instance().busy());
    }

    void fontAlone() {
        controls().writeFontButton()->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('\n')));
        const QByteArray font = fileBytes(FontFileName);
        // The last short block gets no answer: the unit may still be taking it in when the click returns.
        QTRY_COMPARE(unit().font(), font);
        QCOMPARE(unit().receivedLines(), QList<QByteArray>{"L" + QByteArray::number(font.size())});
        QCOMPARE(jobLog(controls().jobLog()), (QStringList{"<time>", "0", "<time>"}));
        QCOMPARE(memoLines(controls().replyLog()).last(), QStringLiteral("?"));
        QVERIFY(controls().writeFontButton()->isEnabled());
        QCOMPARE(tool().windowTitle(), QStringLiteral("組み込みGUI開発ツール(VGA)")); // never busy
    }

    // The font write refuses, or ends with a message, and the button comes back.
    void fontRefused_data() {
        // "change" selects how fontRefused() spoils the file or the unit, "words" must occur in
        // the message, and "lines" is the number of command lines the unit receives: 0 when the
        // write ends before the announcement.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("lines");
        QTest::newRow("odd length") << "odd" << QStringLiteral("奇数") << int(MsgIcon::Warning) << 0;
        QTest::newRow("missing") << "missing" << QStringLiteral("kelfont.fontbin") << int(MsgIcon::Error)
                                 << 0;
        QTest::newRow("no answer") << "silent" << QStringLiteral("「L3052」") << int(MsgIcon::Warning) << 1;
        QTest::newRow("empty") << "empty" << QStringLiteral("フォントファイルが空です")
                               << int(MsgIcon::Warning) << 0;
        QTest::newRow("block 3 refused")
            << "refuse" << QStringLiteral("フォントデータのブロック 3 を受け付けませんでした")
            << int(MsgIcon::Warning) << 1;
    }

    void fontRefused() {
        QFETCH(QString, change);
        QFETCH(QString, words);
        QFETCH(int, icon);
        QFETCH(int, lines);
        if (change == "odd") {
            QFile f(FontFileName);
            QVERIFY(f.open(QIODevice::Append));
            f.write("!");
        } else if (change == "missing") {
            QVERIFY(QFile::remove(FontFileName));
        } else if (change == "empty") {
            QFile f(FontFileName);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (change == "refuse") {
            unit().injectFault(UnitFault::RefuseBlock, 3);
        } else {
            QCOMPARE(fileBytes(FontFileName).size(), 3052);
            linkSettings().replyTimeoutMs = 200;
            unit().injectFault(UnitFault::Stall, 0);
        }
        controls().writeFontButton()->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QCOMPARE(int(boxes.boxes[0].icon), icon);
        QCOMPARE(unit().receivedLines().size(), lines);
        QVERIFY(!unit().fontWritten());
        QVERIFY(controls().writeFontButton()->isEnabled());
        const QStringList expected = change == "refuse" ? QStringList{"<time>", "0", "<time>"}
                                                        // the word count
                                                        : QStringList{"<time>", "<time>"};
        QCOMPARE(jobLog(controls().jobLog()), expected);
    }

    // Refused and unanswered blocks: the bulk write runs through every step (the job log ends with the demo
    // picture) and then says which blocks of which stream went wrong.
    void bulkBlockFaults_data() {
        // The fault is carried as an int, which needs no metatype registration, and is cast back
        // to UnitFault in the test.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("block");
        QTest::addColumn<QStringList>("named");
        // The expected texts pick one stream of each kind: a part, an icon set, the font and the
        // demo picture.
        QTest::newRow("block 2 of every stream refused")
            << int(UnitFault::RefuseBlock) << 2
            << QStringList{
                   QStringLiteral("表示ユニットが「W00」の画像データのブロック 2 を受け付けませんでした"),
                   QStringLiteral("「MW」の画像データのブロック 2 を"),
                   QStringLiteral("フォントデータのブロック 2 を"),
                   QStringLiteral("デモ画像のブロック 2 を")};
        QTest::newRow("answer to block 1 of every stream missing")
            << int(UnitFault::DropBlockReply) << 1
            << QStringList{QStringLiteral(
                               "表示ユニットから「W07」の画像データのブロック 1 への応答が届きませんでした"),
                           QStringLiteral("デモ画像のブロック 1 への")};
    }

    void bulkBlockFaults() {
        QFETCH(int, fault);
        QFETCH(int, block);
        QFETCH(QStringList, named);
        linkSettings().replyTimeoutMs = 100;
        unit().setStreamTimeoutMs(3000);
        unit().injectFault(UnitFault(fault), block);
        controls().writeAllPartsButton()->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Warning));
        for (const QString& words : named)
            QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.endsWith(QStringLiteral("書き込みは完了していません")));
        QCOMPARE(jobLog(controls().jobLog()).filter(QStringLiteral("demo終了")).size(), 1);
        QVERIFY(controls().writeAllPartsButton()->isEnabled());
    }
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestToolBulk)
#include "tst_toolbulk.moc"

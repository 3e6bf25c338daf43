// Writing a single screen part and the icon sets from the tool window: the file dialog, the announcement and
// its logged lines, the transfer thread with its stream and report, stop, and the window's state around it.
#include "Flags.h"
#include "JobGate.h"
#include "MainWindowTesting.h"
#include "MemoLines.h"
#include "PartSizes.h"
#include "PartWrite.h"
#include "RecordingDialogs.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"
#include "WireBytes.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kDone = QStringLiteral("ダウンロード完了しました");
const QString kStopped = QStringLiteral("ダウンロード中断しました。本ソフトと本体の再起動をしてください");
const QRegularExpression kStamp(QStringLiteral("^\\d\\d \\d\\d \\d{1,3}$"));

QImage pattern(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((5 * x) & 0xFF, (3 * y) & 0xFF, (x + y) & 0xFF));
    return img;
}

// A JPEG that declares EXIF orientation 6 (turn right): a photo viewer would show it 30 x 18.
QByteArray turnedJpeg(const QImage& image) {
    QByteArray jpeg;
    QBuffer b(&jpeg);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 100);
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    return jpeg.insert(2, segment);
}

} // namespace

class TestToolParts : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    RecordingDialogs boxes;
    QTemporaryDir dir;
    QStringList captionsAtBox; ///< the tool window's caption while each box was open
    QList<bool> mainOpenAtBox; ///< the main window's open button while each box was open

    TfrmtoolMain& tool() { return rig->tool(); }
    ToolWindowTesting controls() const { return rig->tool().testing(); }
    static VirtualUnit& unit() { return simUnit(); }

    QString save(const QString& name, const QImage& image) {
        const QString path = dir.filePath(name);
        return image.save(path) ? path : QString();
    }

    static bool waitEnd() {
        return QTest::qWaitFor([] { return TransferRunning == 0 && !JobGate::instance().busy(); }, 10000);
    }

    void start(ToolRig::Backend backend) {
        rig.reset();
        resetSharedFlags();
        rig = std::make_unique<ToolRig>(backend);
        if (backend == ToolRig::Virtual) {
            unit().setStreamTimeoutMs(300);
            unit().clearReceivedLines();
        }
    }

    /// The scripted unit: command lines answered by `lines`, full 128-byte blocks by "OK".
    void scripted(const QList<QByteArray>& lines, std::function<void(const QByteArray&)> onCommand = {}) {
        start(ToolRig::Scripted);
        rig->unit->clearWritten();
        rig->unit->onWrite = [lines, onCommand](ScriptedDriver& d, const QByteArray& bytes) {
            if (bytes.startsWith(CommandPreamble)) {
                if (onCommand) onCommand(bytes.mid(CommandPreambleLength).chopped(1));
                for (const QByteArray& l : lines)
                    d.feed(l + "\r\n");
            } else if (bytes.size() == 128) {
                d.feed("OK\r\n");
            }
        };
    }

private Q_SLOTS:
    void init() {
        linkSettings().replyTimeoutMs = 300;
        boxes.clear();
        boxes.files.clear();
        captionsAtBox.clear();
        mainOpenAtBox.clear();
        boxes.onBox = [this](const RecordedBox&) {
            captionsAtBox << frmtoolMain->windowTitle();
            mainOpenAtBox << frmMain->testing().openButton()->isEnabled();
        };
    }
    void cleanup() {
        QVERIFY(waitEnd());
        rig.reset();
    }

    // One part of each kind of number, written into the virtual unit's flash as the file holds it.
    void writePart_data() {
        QTest::addColumn<int>("part");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("splash, 0") << 0 << QByteArray("W00");
        QTest::newRow("illustrations 2, 10") << 10 << QByteArray("W0A");
        QTest::newRow("digits 18 x 30, 11") << 11 << QByteArray("W0B");
        QTest::newRow("30") << 30 << QByteArray("W1E");
        QTest::newRow("spare 2, 32") << 32 << QByteArray("W20");
    }

    void writePart() {
        QFETCH(int, part);
        QFETCH(QByteArray, command);
        start(ToolRig::Virtual);
        const QImage picture = pattern(parts::partSize(part));
        boxes.files << save(QStringLiteral("part%1.bmp").arg(part), picture);
        controls().partChoice()->setCurrentIndex(part);
        QList<int> progress;
        QObject watch;
        connect(&tool(), &QWidget::windowTitleChanged, &watch,
                [this, &progress](const QString&) { progress << tool().ToolProgress.load(); });

        controls().writePartButton()->click();
        QVERIFY(TransferRunning == 1);
        QVERIFY(!controls().writePartButton()->isEnabled());
        QVERIFY(controls().stopButton()->isEnabled());
        QVERIFY(waitEnd());

        QCOMPARE(unit().receivedLines(), QList<QByteArray>{command});
        QCOMPARE(unit().flashPart(part), wireBytes(picture));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QCOMPARE(boxes.boxes[0].text, kDone);
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Information));
        QCOMPARE(captionsAtBox, QStringList{QStringLiteral("ダウンロード 100 %完了")});
        // The announcement's lines, the unit's and "?", in the reply log; two time stamps in the job log.
        const QStringList replies = memoLines(controls().replyLog());
        QCOMPARE(replies.size(), 2);
        QVERIFY(replies[0].startsWith(QString::fromLatin1(command)));
        QCOMPARE(replies[1], QStringLiteral("?"));
        const QStringList log = memoLines(controls().jobLog());
        QCOMPARE(log.size(), 2);
        QVERIFY(log.filter(kStamp).size() == 2);
        // Small parts report no progress; the others every 1000 pixels.
        const int pixels = picture.width() * picture.height();
        if (pixels < 1000)
            QCOMPARE(*std::max_element(progress.begin(), progress.end()), 0);
        else
            QVERIFY(progress.contains(1000 * 100 / pixels));
        // Back to idle; the part is what the main window now shows.
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
        QVERIFY(controls().writePartButton()->isEnabled());
        QCOMPARE(frmMain->testing().pictureHolder()->picture(),
                 picture.convertToFormat(QImage::Format_RGB32));
        QVERIFY(frmMain->testing().pictureHolder()->isVisibleTo(frmMain));
        QCOMPARE(int(StopRequested), 1);
        QCOMPARE(int(AwaitingReply), 0);
        QCOMPARE(int(tool().ToolStopPressed), 0);
    }

    // All lines before "?" are logged, and the stream starts only after it.
    void announcementLines() {
        QList<QByteArray> sentBeforeQuestion;
        scripted({"W0A ILLUST 2", "16x8 256 BYTES", "?"});
        boxes.files << save("a.bmp", pattern({16, 8}));
        controls().partChoice()->setCurrentIndex(10);
        controls().writePartButton()->click();
        QVERIFY(waitEnd());
        QCOMPARE(memoLines(controls().replyLog()), (QStringList{"W0A ILLUST 2", "16x8 256 BYTES", "?"}));
        const QList<QByteArray> writes = rig->unit->writes();
        QCOMPARE(writes.size(), 1 + 2);
        QCOMPARE(writes[0], framed("W0A"));
        QCOMPARE(writes[1].size() + writes[2].size(), 16 * 8 * 2);
        QCOMPARE(boxes.texts(), QStringList{kDone});
    }

    // A picture of another size than the unit announces: no pixel goes out; an empty command line ends the
    // unit's stream; a warning names both sizes in place of the completion text.
    void wrongSize_data() {
        QTest::addColumn<int>("kind"); // -1: part 11; 0, 1: icon sets
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("sizeLine");
        QTest::addColumn<QString>("words");
        QTest::newRow("part 11")
            << -1 << QByteArray("W0B") << QByteArray("W0B DIGIT L 18x30 1080 BYTES")
            << QStringLiteral(
                   "画像の大きさ (16 x 8) が、表示ユニットが「W0B」に求める大きさ (18 x 30) と違います");
        QTest::newRow("icon sets") << 0 << QByteArray("IW") << QByteArray("IW ICON SETS 320x200 128000 BYTES")
                                   << QStringLiteral("「IW」に求める大きさ (320 x 200)");
        QTest::newRow("maintenance icon sets")
            << 1 << QByteArray("MW") << QByteArray("MW MAINT ICON SETS 320x200 128000 BYTES")
            << QStringLiteral("「MW」に求める大きさ (320 x 200)");
    }

    void wrongSize() {
        QFETCH(int, kind);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, sizeLine);
        QFETCH(QString, words);
        scripted({sizeLine, "?"});
        boxes.files << save("small.bmp", pattern({16, 8}));
        controls().partChoice()->setCurrentIndex(11);
        (kind < 0    ? controls().writePartButton()
         : kind == 0 ? controls().writeIconsButton()
                     : controls().writeMonoIconsButton())
            ->click();
        QVERIFY(waitEnd());
        QCOMPARE(rig->unit->writes(), (QList<QByteArray>{framed(command), framed("")}));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QVERIFY(!boxes.texts().contains(kDone));
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Warning));
        QVERIFY(controls().writePartButton()->isEnabled());
        QVERIFY(controls().writeIconsButton()->isEnabled());
        QCOMPARE(int(AwaitingReply), 0);
    }

    // Refused and unanswered blocks on the virtual unit: every block still goes out, and a warning naming
    // them takes the place of "ダウンロード完了しました".
    void blockFaults_data() {
        QTest::addColumn<int>("kind"); // -1: part 11; 0: icon sets
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("stored");
        const int refuse = int(UnitFault::RefuseBlock), drop = int(UnitFault::DropBlockReply);
        QTest::newRow("part, block 1 refused")
            << -1 << refuse << 1
            << QStringLiteral("表示ユニットが画像データのブロック 1 を受け付けませんでした") << false;
        QTest::newRow("part, blocks refused")
            << -1 << refuse << 0 << QStringLiteral("画像データのブロック 1-8 を受け付けませんでした")
            << false;
        QTest::newRow("part, answer 3 missing")
            << -1 << drop << 3
            << QStringLiteral("表示ユニットから画像データのブロック 3 への応答が届きませんでした") << true;
        QTest::newRow("icon sets, block 999 refused")
            << 0 << refuse << 999 << QStringLiteral("画像データのブロック 999 を受け付けませんでした")
            << false;
    }

    void blockFaults() {
        QFETCH(int, kind);
        QFETCH(int, fault);
        QFETCH(int, block);
        QFETCH(QString, words);
        QFETCH(bool, stored);
        start(ToolRig::Virtual);
        linkSettings().replyTimeoutMs = 150;
        unit().setStreamTimeoutMs(3000); // a dropped answer is missing, not the unit's own time-out line
        unit().injectFault(UnitFault(fault), block);
        const QImage picture = pattern(kind < 0 ? parts::partSize(11) : parts::iconSetSize());
        boxes.files << save("picture.bmp", picture);
        controls().partChoice()->setCurrentIndex(11);
        (kind < 0 ? controls().writePartButton() : controls().writeIconsButton())->click();
        QVERIFY(waitEnd());
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Warning));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QVERIFY(controls().writePartButton()->isEnabled());
        QVERIFY(frmMain->testing().openButton()->isEnabled());
        const QByteArray written = kind < 0 ? unit().flashPart(11) : unit().iconSet(0);
        QCOMPARE(written, stored ? wireBytes(picture) : QByteArray());
    }

    // The icon sets in the unit's flash; the main window's controls are off for the transfer and back after
    // the report.
    void iconSets_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("icon sets") << 0 << QByteArray("IW");
        QTest::newRow("maintenance icon sets") << 1 << QByteArray("MW");
    }

    void iconSets() {
        QFETCH(int, kind);
        QFETCH(QByteArray, command);
        start(ToolRig::Virtual);
        const QImage picture = pattern(parts::iconSetSize());
        boxes.files << save("icons.bmp", picture);
        (kind == 0 ? controls().writeIconsButton() : controls().writeMonoIconsButton())->click();
        QVERIFY(!frmMain->testing().openButton()->isEnabled());
        QVERIFY(waitEnd());

        QCOMPARE(unit().receivedLines(), QList<QByteArray>{command});
        QCOMPARE(unit().iconSet(kind), wireBytes(picture));
        QCOMPARE(boxes.texts(), QStringList{kDone});
        QCOMPARE(mainOpenAtBox, QList<bool>{false});
        QVERIFY(frmMain->testing().openButton()->isEnabled());
        QVERIFY(!frmMain->testing().stopButton()->isEnabled());
        QVERIFY(controls().writeIconsButton()->isEnabled());
        QCOMPARE(memoLines(controls().replyLog()).last(), QStringLiteral("?"));
    }

    // Both icon-set buttons switch off btnIconAllW before their announcement.
    void iconButtonOffBeforeAnnouncement_data() { iconSets_data(); }

    void iconButtonOffBeforeAnnouncement() {
        QFETCH(int, kind);
        QFETCH(QByteArray, command);
        QList<bool> atAnnouncement;
        scripted({"?"}, [&atAnnouncement](const QByteArray&) {
            atAnnouncement << frmtoolMain->testing().writeIconsButton()->isEnabled();
        });
        boxes.files << save("small.bmp", pattern({8, 8}));
        (kind == 0 ? controls().writeIconsButton() : controls().writeMonoIconsButton())->click();
        QVERIFY(waitEnd());
        QCOMPARE(atAnnouncement, QList<bool>{false});
        QCOMPARE(rig->unit->writes().first(), framed(command));
        QVERIFY(controls().writeIconsButton()->isEnabled());
    }

    // Stop during a large icon-set stream: no byte after the current block, the restart warning, the main
    // window's controls back.
    void stopDuringIconSets() {
        start(ToolRig::Virtual);
        boxes.files << save("icons.bmp", pattern(parts::iconSetSize()));
        // The first progress step comes at 1000 pixels, inside block 16 (pixels 960 to 1023).
        QObject watch;
        connect(&tool(), &QWidget::windowTitleChanged, &watch, [this](const QString& title) {
            if (title == toolProgressText(1)) controls().stopButton()->click();
        });
        controls().writeIconsButton()->click();
        QVERIFY(waitEnd());
        QCOMPARE(boxes.texts(), QStringList{kStopped});
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Warning));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("GUI設計ツール"));
        QTRY_VERIFY(unit().events().filter(QStringLiteral("timed out after 2048 of 128000 bytes")).size() ==
                    1);
        QVERIFY(unit().iconSet(0).isEmpty());
        QVERIFY(frmMain->testing().openButton()->isEnabled());
        QCOMPARE(int(tool().ToolStopPressed), 0);
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
    }

    // Closing the main window during a transfer waits until the part is written and reported.
    void closeWaitsForTransfer() {
        start(ToolRig::Virtual);
        frmMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        unit().clearReceivedLines();
        boxes.files << save("splash.bmp", pattern(parts::partSize(0)));
        bool closedEarly = false;
        QObject watch;
        connect(&tool(), &QWidget::windowTitleChanged, &watch, [&closedEarly](const QString& title) {
            if (title != toolProgressText(1)) return;
            frmMain->close();
            closedEarly = !frmMain->isVisible();
        });
        controls().writePartButton()->click();
        QVERIFY(waitEnd());
        QVERIFY(!closedEarly);
        QCOMPARE(boxes.texts(), QStringList{kDone});
        QCOMPARE(unit().flashPart(0).size(), parts::partBytes(0));
        QTRY_VERIFY(!frmMain->isVisible());
        QTRY_COMPARE(unit().receivedLines(), (QList<QByteArray>{"W00", "K"}));
    }

    // The picture keeps the size it is stored at: no EXIF turn for a part.
    void jpegKeepsItsSize() {
        start(ToolRig::Virtual);
        const QString path = dir.filePath("digits.jpg");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(turnedJpeg(pattern({18, 30})));
        f.close();
        boxes.files << path;
        controls().partChoice()->setCurrentIndex(11);
        controls().writePartButton()->click();
        QVERIFY(waitEnd());
        QCOMPARE(frmMain->testing().pictureHolder()->picture().size(), QSize(18, 30));
        QCOMPARE(unit().flashPart(11).size(), 18 * 30 * 2);
        QCOMPARE(boxes.texts(), QStringList{kDone});
    }

    // Nothing is sent when the dialog is cancelled or the file cannot be read.
    void nothingSent_data() {
        QTest::addColumn<QString>("file"); // empty: cancelled
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << ""
                                   << "";
        QTest::newRow("not a picture") << "broken.bmp"
                                       << "broken.bmp";
        QTest::newRow("missing") << "none.bmp"
                                 << "none.bmp";
    }

    void nothingSent() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        start(ToolRig::Virtual);
        if (file == "broken.bmp") {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("BM, but nothing more");
        }
        boxes.files << (file.isEmpty() ? QString() : dir.filePath(file));
        controls().writePartButton()->click();
        QCOMPARE(int(tool().PictureChosen), file.isEmpty() ? 0 : 1);
        QVERIFY(unit().receivedLines().isEmpty());
        QCOMPARE(int(TransferRunning), 0);
        QVERIFY(controls().writePartButton()->isEnabled());
        if (error.isEmpty()) {
            QVERIFY(boxes.boxes.isEmpty());
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QVERIFY(boxes.boxes[0].text.contains(error));
            QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Error));
        }
    }

    // No "?" after the announcement: the wait ends after the reply time-out, nothing more is sent and the
    // window is idle again. Two blocks in a row without an answer end the stream with a warning, not "完了".
    void unitStopsAnswering_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("words");
        QTest::newRow("silent after the announcement")
            << int(UnitFault::Stall) << 0 << QStringLiteral("「W0B」");
        QTest::newRow("no block answered")
            << int(UnitFault::DropBlockReply) << 0 << QStringLiteral("ブロック2への応答が届きません");
    }

    void unitStopsAnswering() {
        QFETCH(int, fault);
        QFETCH(int, param);
        QFETCH(QString, words);
        start(ToolRig::Virtual);
        unit().setStreamTimeoutMs(2000); // the unit must not give up on the stream before the program does
        unit().injectFault(UnitFault(fault), param);
        boxes.files << save("digits.bmp", pattern({18, 30}));
        controls().partChoice()->setCurrentIndex(11);
        controls().writePartButton()->click();
        QVERIFY(waitEnd());
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes[0].text.contains(words), qPrintable(boxes.boxes[0].text));
        QCOMPARE(int(boxes.boxes[0].icon), int(MsgIcon::Warning));
        QCOMPARE(tool().windowTitle(), QStringLiteral("GUI設計ツール"));
        QVERIFY(controls().writePartButton()->isEnabled());
        QVERIFY(controls().writeIconsButton()->isEnabled());
        QCOMPARE(int(AwaitingReply), 0);
        QVERIFY(unit().flashPart(11).isEmpty());
    }
};

QTEST_MAIN(TestToolParts)
#include "tst_toolparts.moc"

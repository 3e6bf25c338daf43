// The bulk write against the virtual unit: the shipped sample files, copied into a folder of the test's own,
// end up in the unit's flash and demo slot exactly; the order of the steps and the job log; the job ends at
// the step whose file is missing or whose answer never comes, keeping the steps before it.
#include "BulkWrite.h"
#include "Flags.h"
#include "FontStream.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "OpenSequence.h"
#include "PixelStream.h"
#include "SharedFlags.h"
#include "SimBackend.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kStamp = QStringLiteral("<time>");

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool copySamples(const QString& to) {
    const QDir data(qEnvironmentVariable("KESTROVA_DATA_DIR"));
    if (!QDir(to).mkpath(QStringLiteral("parts"))) return false;
    const QStringList parts = QDir(data.filePath(QStringLiteral("parts"))).entryList(QDir::Files);
    for (const QString& name : parts)
        if (!QFile::copy(data.filePath(QStringLiteral("parts/") + name),
                         to + QStringLiteral("/parts/") + name))
            return false;
    return !parts.isEmpty() && QFile::copy(data.filePath(FontFileName), to + QLatin1Char('/') + FontFileName);
}

} // namespace

class TestBulkWrite : public QObject {
    Q_OBJECT

    std::unique_ptr<TFtdiUSB> usb;
    std::unique_ptr<QTemporaryDir> dir;
    QStringList log;
    int replies = 0, pictures = 0, events = 0;
    QList<int> slots;
    QList<QPair<BulkControl, bool>> switched;
    QList<int> percents;

    VirtualUnit& unit() { return simUnit(); }

    BulkWriteCallbacks callbacks() {
        BulkWriteCallbacks cb;
        cb.log = [this](const QString& l) { log << l; };
        cb.timeStamp = [this] { log << kStamp; };
        cb.logReply = [this] { ++replies; };
        cb.pictureLoaded = [this](const QImage&) { ++pictures; };
        cb.progress = [this](int p) { percents << p; };
        cb.processEvents = [this] { ++events; };
        cb.enable = [this](BulkControl c, bool on) { switched << qMakePair(c, on); };
        cb.targetSlot = [this](int s) { slots << s; };
        return cb;
    }

    QString path(const QString& name) const { return dir->filePath(name); }

    QList<QByteArray> commandsUpTo(int lastPartIndex) {
        QList<QByteArray> c;
        for (int i = 0; i <= lastPartIndex && i < 19; ++i)
            c << QByteArray("W") + QByteArray::number(i, 16).toUpper().rightJustified(2, '0');
        return c;
    }

private Q_SLOTS:
    void initTestCase() {
        registerSimBackend();
        QVERIFY2(!qEnvironmentVariable("KESTROVA_DATA_DIR").isEmpty(), "KESTROVA_DATA_DIR is not set");
    }

    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 1500;
        linkSettings().deviceAddress = "sim";
        unit().reset();
        usb = std::make_unique<TFtdiUSB>();
        QCOMPARE(openUnitDevice(*usb), OpenOutcome::Accepted);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(copySamples(dir->path()));
        unit().clearReceivedLines();
        log.clear();
        replies = pictures = events = 0;
        slots.clear();
        switched.clear();
        percents.clear();
    }

    void cleanup() { usb.reset(); }

    // The whole job: what the unit holds afterwards is exactly what the files say.
    void shippedSamples() {
        const BulkWriteResult r = bulkWrite(*usb, dir->path(), callbacks());
        QVERIFY2(!r.outcome.failed(), qPrintable(r.outcome.message));
        QCOMPARE(int(r.step.kind), int(BulkStep::Demo));

        for (int n : bulkPartNumbers())
            QVERIFY2(unit().flashPart(n) == wireBytes(QImage(path(partFileName(n)))),
                     qPrintable(QString::number(n)));
        for (int n : {19, 31, 32})
            QVERIFY(unit().flashPart(n).isEmpty());
        QCOMPARE(unit().iconSet(0), wireBytes(QImage(path(iconSetFileName(0)))));
        QCOMPARE(unit().iconSet(1), wireBytes(QImage(path(iconSetFileName(1)))));
        QVERIFY(unit().fontWritten());
        QCOMPARE(unit().font(), fileBytes(path(FontFileName)));
        QCOMPARE(unit().slotPhoto(5), wireBytes(FitPicture(QImage(path(DemoFileName)))));

        QList<QByteArray> order = commandsUpTo(18);
        order << "IW"
              << "MW"
              << "W1E" << fontCommand(fileBytes(path(FontFileName)).size()) << "D5";
        QCOMPARE(unit().receivedLines(), order);

        QStringList expected;
        for (int n = 0; n <= 18; ++n)
            expected << QStringLiteral("開始:%1").arg(n) << kStamp << QStringLiteral("完了:%1").arg(n)
                     << kStamp;
        expected << "アイコン一括ライト" << kStamp << "アイコン一括ライト完了" << kStamp
                 << "メンテアイコン一括ライト" << kStamp << "メンテアイコン一括ライト完了" << kStamp
                 << "開始:30" << kStamp << "完了:30" << kStamp << "フォント" << kStamp << "0" << FontDoneLabel
                 << kStamp << "demo開始" << kStamp << "demo終了";
        QCOMPARE(log, expected);

        QCOMPARE(replies, 20 * 2 + 2); // every "W" and "L" line (the unit's line and "?"); not "IW", "MW"
        QCOMPARE(pictures, 23);
        QCOMPARE(slots, QList<int>{5});
        QVERIFY(switched.contains(qMakePair(BulkControl::WriteParts, false)));
        QVERIFY(switched.contains(qMakePair(BulkControl::IconAllW, false)));
        QList<bool> font;
        for (const auto& s : switched)
            if (s.first == BulkControl::FontWR) font << s.second;
        QCOMPARE(font, (QList<bool>{false, true})); // off for the font step, on again after it
        QVERIFY(events > 0);
        QVERIFY(!percents.isEmpty());
        QVERIFY(*std::max_element(percents.begin(), percents.end()) <= 100);
    }

    // The job ends at the failing step; the steps before it stay written, nothing of it is sent.
    void endsAtFailingStep_data() {
        QTest::addColumn<QString>("remove"); // a file taken away
        QTest::addColumn<bool>("oddFont");   // the font file gets one more byte
        QTest::addColumn<int>("stallAfter"); // the unit answers nothing after this many command lines (-1)
        QTest::addColumn<int>("mode");       // the unit's screen
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("stepKind");
        QTest::addColumn<int>("stepNumber");
        QTest::addColumn<QString>("words"); // in the message
        QTest::addColumn<int>("lines");     // command lines the unit received
        const int photo = int(ScreenMode::PhotoFrame);
        // The samples shipped in data/ hold part 7: the job must not fall back on them.
        QTest::newRow("part 7 missing") << "parts/7.bmp" << false << -1 << photo << int(WriteEnd::FileError)
                                        << int(BulkStep::Part) << 7 << "7.bmp" << 7;
        QTest::newRow("part 30 missing") << "parts/30.bmp" << false << -1 << photo << int(WriteEnd::FileError)
                                         << int(BulkStep::Part) << 30 << "30.bmp" << 21;
        // A picture of another size than the unit announces: nothing of it goes out, the job ends there.
        QTest::newRow("part 7 of the wrong size")
            << "small:parts/7.bmp" << false << -1 << photo << int(WriteEnd::WrongSize) << int(BulkStep::Part)
            << 7
            << QStringLiteral(
                   "画像の大きさ (10 x 10) が、表示ユニットが「W07」に求める大きさ (640 x 40) と違います")
            << 8;
        QTest::newRow("font of odd length") << "" << true << -1 << photo << int(WriteEnd::OddFont)
                                            << int(BulkStep::Font) << 0 << "奇数" << 22;
        QTest::newRow("no answer to IW") << "" << false << 19 << photo << int(WriteEnd::Silent)
                                         << int(BulkStep::IconSet) << 0 << "「IW」" << 20;
        QTest::newRow("demo refused on another screen")
            << "" << false << -1 << int(ScreenMode::DataTransfer) << int(WriteEnd::Refused)
            << int(BulkStep::Demo) << 5 << "フォトフレーム" << 24;
    }

    void endsAtFailingStep() {
        QFETCH(QString, remove);
        QFETCH(bool, oddFont);
        QFETCH(int, stallAfter);
        QFETCH(int, mode);
        QFETCH(int, end);
        QFETCH(int, stepKind);
        QFETCH(int, stepNumber);
        QFETCH(QString, words);
        QFETCH(int, lines);
        if (remove.startsWith("small:")) {
            QImage small(10, 10, QImage::Format_RGB32);
            small.fill(Qt::red);
            QVERIFY(small.save(path(remove.mid(6)), "BMP"));
        } else if (!remove.isEmpty()) {
            QVERIFY(QFile::remove(path(remove)));
        }
        if (oddFont) {
            QFile f(path(FontFileName));
            QVERIFY(f.open(QIODevice::Append));
            f.write("!", 1);
        }
        unit().setMode(ScreenMode(mode));
        if (stallAfter >= 0) {
            linkSettings().replyTimeoutMs = 150;
            unit().injectFault(UnitFault::Stall, stallAfter);
        }

        const BulkWriteResult r = bulkWrite(*usb, dir->path(), callbacks());
        QCOMPARE(int(r.outcome.end), end);
        QCOMPARE(int(r.step.kind), stepKind);
        QCOMPARE(r.step.number, stepNumber);
        QVERIFY2(r.outcome.message.contains(words), qPrintable(r.outcome.message));
        QCOMPARE(unit().receivedLines().size(), lines);

        // Every part step before the failing one is in the flash; none after it.
        const int firstMissing = r.step.kind == BulkStep::Part ? r.step.number : 19;
        for (int n = 0; n <= 18; ++n)
            QCOMPARE(unit().flashPart(n).isEmpty(), n >= firstMissing);
        const bool pastIconSets = r.step.kind == BulkStep::Font || r.step.kind == BulkStep::Demo ||
                                  (r.step.kind == BulkStep::Part && r.step.number == 30);
        QCOMPARE(unit().iconSet(0).isEmpty(),
                 !pastIconSets && !(r.step.kind == BulkStep::IconSet && r.step.number == 1));
        QCOMPARE(unit().iconSet(1).isEmpty(), !pastIconSets);
        QCOMPARE(unit().fontWritten(), r.step.kind == BulkStep::Demo);
        QVERIFY(unit().slotPhoto(5).isEmpty());
        QVERIFY(!log.contains(QStringLiteral("demo終了")));
    }
};

QTEST_GUILESS_MAIN(TestBulkWrite)
#include "tst_bulkwrite.moc"

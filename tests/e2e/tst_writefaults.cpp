// The flash writes end to end (a screen part, the icon sets, the font, the bulk write of everything):
// kestrova-cli against kestrova-unit on a pseudo-terminal, once per fault of the unit. Every run ends by
// itself with its message and exit status, and reads only: the folder it runs in is left as it was.
#include "UnitProcess.h"

namespace {

// The value travels through the data table as a plain int, so the rows cast it and faults()
// compares the fetched int with these names.
enum How {
    Program,       ///< the built program
    PullMidStream, ///< the built program; the cable is pulled while the data streams
    Here,          ///< in-process with short waits (the unit falls silent)
};

// These texts are matched as substrings of standard error, so a fragment is enough. kUnanswered
// starts with a space because rows put the name of a block in front of it.
const QString kLinkError = QStringLiteral("USB通信にエラーが発生しました");
const QString kNoAnswer = QStringLiteral("への応答が届きません。書き込みを中止しました");
const QString kUnanswered = QStringLiteral(" への応答が届きませんでした\n書き込みは完了していません");
const QString kWrongUnit = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
const QString kDemoRefused = QStringLiteral("デモ画像を書き込めません");

} // namespace

// One data folder serves all rows, while each row starts its own unit, so a fault set in one row
// does not carry over to the next.
class TestWriteFaults : public QObject {
    Q_OBJECT

    QTemporaryDir data_; ///< head.hex, parts/ and kelfont.fontbin as kestrova-unit makes them

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
        registerLinkBackends();
        QProcess make;
        make.start(e2e::unitProgram(), {"--make-data", data_.path()});
        // waitForFinished() is false after 30 seconds or if the program did not start; the && then
        // leaves the exit code unread. A failure here keeps the rows from running without data.
        QVERIFY(make.waitForFinished(30000) && make.exitCode() == 0);
    }

    void faults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<int>("how");
        QTest::addColumn<QByteArray>("announcement"); ///< the command line the pull waits for
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); ///< empty: nothing on standard error

        // The file paths are relative to the data folder, which faults() passes as the folder to
        // run in.
        const QStringList part{"write-part", "5", "parts/5.bmp"}, icons{"write-icons", "parts/20_24.bmp"},
            maint{"write-maint-icons", "parts/25_29.bmp"}, font{"write-font", "kelfont.fontbin"},
            all{"write-all"};
        const QStringList none;
        QTest::newRow("part") << part << none << int(Program) << QByteArray() << 0 << QString();
        // The picture is 640 x 64, or 40960 pixels, so even at one byte a pixel the slowed stream
        // lasts about a second, well past the 300 ms wait before the pull. Part numbers appear in
        // the command in hexadecimal: 5 is "W05", 11 is "W0B".
        QTest::newRow("part, cable pulled mid-stream")
            << part << QStringList{"--byte-rate", "40000"} << int(PullMidStream) << QByteArray("W05") << 3
            << kLinkError;
        // The number after stall= counts from 0, so 0 is the announcement here and 5 in the bulk
        // row is the sixth part.
        QTest::newRow("part, stall at the announcement")
            << part << QStringList{"--fault", "stall=0"} << int(Here) << QByteArray() << 3 << kNoAnswer;
        // A missing answer ends with status 3, a refused block with 1. The block number in the
        // message is the one given to the fault.
        QTest::newRow("part, answer to block 3 missing")
            << part << QStringList{"--fault", "drop-block-reply=3"} << int(Here) << QByteArray() << 3
            << QStringLiteral("画像データのブロック 3") + kUnanswered;
        QTest::newRow("part, block 1 refused")
            << QStringList{"write-part", "11", "parts/11.bmp"} << QStringList{"--fault", "refuse-block=1"}
            << int(Program) << QByteArray() << 1
            << QStringLiteral("表示ユニットが画像データのブロック 1 を受け付けませんでした");
        // No fault is set on the unit: the picture of part 5 is offered for part 11, and the
        // message must give both sizes.
        QTest::newRow("part of the wrong size")
            << QStringList{"write-part", "11", "parts/5.bmp"} << none << int(Program) << QByteArray() << 2
            << QStringLiteral("(640 x 64) が、表示ユニットが「W0B」に求める大きさ (18 x 30) と違います");
        QTest::newRow("part, over-long line") << part << QStringList{"--fault", "long-reply=0"}
                                              << int(Program) << QByteArray() << 0 << QString();
        QTest::newRow("part, NUL in a line") << part << QStringList{"--fault", "nul-reply=0"} << int(Program)
                                             << QByteArray() << 0 << QString();
        QTest::newRow("part, wrong identity") << part << QStringList{"--fault", "wrong-identity"}
                                              << int(Program) << QByteArray() << 3 << kWrongUnit;
        QTest::newRow("icon sets") << icons << none << int(Program) << QByteArray() << 0 << QString();
        QTest::newRow("icon sets, cable pulled mid-stream")
            << icons << QStringList{"--byte-rate", "40000"} << int(PullMidStream) << QByteArray("IW") << 3
            << kLinkError;
        QTest::newRow("icon sets, NUL in a block answer") << icons << QStringList{"--fault", "nul-reply=5"}
                                                          << int(Program) << QByteArray() << 0 << QString();
        QTest::newRow("maintenance icon sets")
            << maint << none << int(Program) << QByteArray() << 0 << QString();
        QTest::newRow("maintenance icon sets, answer to block 10 missing")
            << maint << QStringList{"--fault", "drop-block-reply=10"} << int(Here) << QByteArray() << 3
            << QStringLiteral("画像データのブロック 10") + kUnanswered;
        // With 0 the expected text is the general one that names no block, unlike the row above.
        QTest::newRow("maintenance icon sets, unit silent mid-stream")
            << maint << QStringList{"--fault", "drop-block-reply=0"} << int(Here) << QByteArray() << 3
            << kNoAnswer;
        QTest::newRow("icon sets, block 3 refused")
            << icons << QStringList{"--fault", "refuse-block=3"} << int(Program) << QByteArray() << 1
            << QStringLiteral("画像データのブロック 3 を受け付けませんでした");
        QTest::newRow("font") << font << none << int(Program) << QByteArray() << 0 << QString();
        // The rate is far lower than for the pictures: in 300 ms, 2000 bytes a second lets through
        // about 600 bytes, where 40000 would let through 12000.
        QTest::newRow("font, cable pulled mid-stream")
            << font << QStringList{"--byte-rate", "2000"} << int(PullMidStream) << QByteArray("L3052") << 3
            << kLinkError;
        QTest::newRow("font, answer to block 4 missing")
            << font << QStringList{"--fault", "drop-block-reply=4"} << int(Here) << QByteArray() << 3
            << QStringLiteral("フォントデータのブロック 4") + kUnanswered;
        QTest::newRow("font, block 2 refused")
            << font << QStringList{"--fault", "refuse-block=2"} << int(Program) << QByteArray() << 1
            << QStringLiteral("フォントデータのブロック 2 を受け付けませんでした");
        QTest::newRow("font, over-long line") << font << QStringList{"--fault", "long-reply=0"}
                                              << int(Program) << QByteArray() << 0 << QString();
        QTest::newRow("bulk") << all << none << int(Program) << QByteArray() << 0 << QString();
        // The unit itself drops the cable here, so the row uses Program and needs no announcement
        // to wait for.
        QTest::newRow("bulk, cable pulled at the sixth part")
            << all << QStringList{"--fault", "pull-cable=5"} << int(Program) << QByteArray() << 3
            << kLinkError;
        QTest::newRow("bulk, stall at the sixth part")
            << all << QStringList{"--fault", "stall=5"} << int(Here) << QByteArray() << 3 << kNoAnswer;
        QTest::newRow("bulk, block 1 of every stream refused")
            << all << QStringList{"--fault", "refuse-block=1"} << int(Program) << QByteArray() << 1
            << QStringLiteral("「W00」の画像データのブロック 1 を受け付けませんでした");
        QTest::newRow("bulk, answer to block 2 of every stream missing")
            << all << QStringList{"--fault", "drop-block-reply=2"} << int(Here) << QByteArray() << 3
            << QStringLiteral("表示ユニットから「W1E」の画像データのブロック 2 への応答が届きませんでした");
        QTest::newRow("bulk, demo picture off the photo-frame screen")
            << all << QStringList{"--mode", "data"} << int(Program) << QByteArray() << 1 << kDemoRefused;
        QTest::newRow("bulk, wrong identity") << all << QStringList{"--fault", "wrong-identity"}
                                              << int(Program) << QByteArray() << 3 << kWrongUnit;
    }

    void faults() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, unitArgs);
        QFETCH(int, how);
        QFETCH(QByteArray, announcement);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        // Listed anew for each row, just before the run, so a file left by one row fails that row
        // and not the ones after it.
        const QStringList before = e2e::filesIn(data_.path());
        e2e::CliRun run;
        if (how == Here) {
            run = e2e::runHere(unit.address(), args, data_.path());
        } else {
            // Invalid until start() is called, which is how the callback tells whether the
            // announcement has been seen. It lives outside the lambda to keep its time between
            // calls.
            QElapsedTimer sinceAnnounced;
            run = e2e::runProgram(unit.address(), args, data_.path(), [&] {
                if (how != PullMidStream || !unit.running()) return;
                // The isValid() test makes the timer start once; restarting it on every call would
                // keep the elapsed time from reaching 300 ms. If the command is seen at 50 ms, a
                // call at 340 ms does nothing and one at 360 ms pulls the cable.
                if (!sinceAnnounced.isValid() && unit.received(announcement)) sinceAnnounced.start();
                if (sinceAnnounced.isValid() && sinceAnnounced.elapsed() > 300) unit.pullCable();
            });
            // Without this check, a run that finished before the pull would be judged as if the
            // fault had happened.
            if (how == PullMidStream) QVERIFY2(!unit.running(), "the cable was never pulled");
        }
        // Checked before the exit status, which means nothing for a run that hung or crashed.
        QVERIFY2(run.ended, qPrintable(QStringLiteral("hung; said: ") + run.err));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, exitCode);
        // Every string contains the empty string, so contains() would pass whatever was printed; a
        // clean run needs the exact comparison.
        if (message.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(e2e::filesIn(data_.path()), before);
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included below
// it. The guiless main gives the test a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestWriteFaults)
#include "tst_writefaults.moc"

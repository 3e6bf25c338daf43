// The screen capture end to end against kestrova-unit on a pseudo-terminal, once per fault of the unit: the
// capture procedure on the tty backend, and kestrova-cli capture. Every run ends by itself with its outcome;
// a capture file exists only when the whole screen came, and then holds the header and every byte of it.
#include "SharedFlags.h"
#include "UnitProcess.h"

#include "FtdiUSB.h"
#include "OpenSequence.h"
#include "Protocol.h"
#include "ScreenCapture.h"

Q_DECLARE_METATYPE(CaptureEnd)

class TestCaptureFaults : public QObject {
    Q_OBJECT

    QString headHex_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        registerLinkBackends();
        headHex_ = QDir(qEnvironmentVariable("KESTROVA_DATA_DIR")).filePath(QStringLiteral("head.hex"));
        QVERIFY2(QFileInfo::exists(headHex_), qPrintable(headHex_));
    }

    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = e2e::kShortWaitMs;
    }
    void cleanup() { linkSettings() = LinkSettings(); }

    void faults_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<CaptureEnd>("end");
        // "Q" is line 1; each 62-byte piece is acknowledged by the line "K": 3000 lines are a third of the
        // screen.
        QTest::newRow("no fault") << QStringList{} << CaptureEnd::Done;
        QTest::newRow("cable pulled mid-screen")
            << QStringList{"--fault", "pull-cable=3000"} << CaptureEnd::LinkFailed;
        QTest::newRow("cable pulled after the first piece")
            << QStringList{"--fault", "pull-cable=1"} << CaptureEnd::LinkFailed;
        QTest::newRow("stall mid-screen") << QStringList{"--fault", "stall=3000"} << CaptureEnd::Silent;
        QTest::newRow("stall at the request") << QStringList{"--fault", "stall=0"} << CaptureEnd::Silent;
    }

    void faults() {
        QFETCH(QStringList, unitArgs);
        QFETCH(CaptureEnd, end);

        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        linkSettings().deviceAddress = unit.address().toStdString();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("capture.bmp"));
        {
            TFtdiUSB usb;
            QCOMPARE(openUnitDevice(usb), OpenOutcome::Accepted);
            QElapsedTimer t;
            t.start();
            QString error;
            QCOMPARE(captureScreen(usb, headHex_, file, {}, &error), end);
            QVERIFY2(t.elapsed() < 60000, "the capture did not end in time");
        }
        if (end != CaptureEnd::Done) {
            QCOMPARE(e2e::filesIn(folder.path()), QStringList());
            return;
        }
        QCOMPARE(e2e::filesIn(folder.path()), QStringList{"capture.bmp"});
        QFile f(file), head(headHex_);
        QVERIFY(f.open(QIODevice::ReadOnly) && head.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), CaptureFileBytes);
        QCOMPARE(bytes.left(proto::HeadHexSize), head.read(proto::HeadHexSize));
        QVERIFY(unit.lines().count("K") >= proto::ScreenBytes / proto::CapturePiece);
    }

    void program_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<bool>("here"); ///< in-process with short waits: the unit falls silent
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no fault") << QStringList{} << false << 0 << QStringLiteral("キャプチャ完了しました");
        QTest::newRow("cable pulled mid-screen") << QStringList{"--fault", "pull-cable=3000"} << false << 3
                                                 << QStringLiteral("USB通信にエラーが発生しました");
        QTest::newRow("stall mid-screen")
            << QStringList{"--fault", "stall=3000"} << true << 3 << QStringLiteral("USB通信");
        QTest::newRow("wrong identity") << QStringList{"--fault", "wrong-identity"} << false << 3
                                        << QStringLiteral("本体のUSBIDが正しくないため");
    }

    void program() {
        QFETCH(QStringList, unitArgs);
        QFETCH(bool, here);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        QTemporaryDir folder;
        const QStringList args{"capture", folder.filePath("screen.bmp")};
        const e2e::CliRun run = here ? e2e::runHere(unit.address(), args, folder.path())
                                     : e2e::runProgram(unit.address(), args, folder.path());
        QVERIFY2(run.ended, qPrintable(QStringLiteral("hung; said: ") + run.err));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        if (exitCode != 0) {
            QCOMPARE(e2e::filesIn(folder.path()), QStringList());
            return;
        }
        QCOMPARE(e2e::filesIn(folder.path()), QStringList{"screen.bmp"});
        QCOMPARE(QFileInfo(folder.filePath("screen.bmp")).size(), qint64(CaptureFileBytes));
    }
};

QTEST_GUILESS_MAIN(TestCaptureFaults)
#include "tst_capturefaults.moc"

// The photo download end to end: kestrova-cli against kestrova-unit on a pseudo-terminal, once per fault of
// the unit. Every run must end by itself with its message and exit status, and leave the unit's slot as
// the outcome says: stored after a completed download, untouched after any failure.
#include "UnitProcess.h"

#include <QImage>

namespace {

enum How {
    Program,       ///< the built program
    PullMidStream, ///< the built program; the cable is pulled while the pixels stream
    Here,          ///< in-process with short waits (the unit falls silent)
};

const QString kDone = QStringLiteral("ダウンロードが完了しました");
const QString kFailed = QStringLiteral("ダウンロードに失敗しました。本体の処理が復帰するまでお待ちください");
const QString kUsbError = QStringLiteral("USB通信にエラーが発生しました");
const QString kTimeout = QStringLiteral("USB通信がタイムアウトしました");
const QString kBusy = QStringLiteral("本体がビジー状態です。30秒後に再度操作してください。");
const QString kWrongUnit = QStringLiteral("本体のUSBIDが正しくないためソフトウェアを起動できません");
const QString kSetPhoto = QStringLiteral("本体画面を「フォトフレーム」に設定してください");
const QString kNotKept = QStringLiteral("本体に画像が保存されませんでした");
const QString kNotConfirmed = QStringLiteral("本体に画像が保存されたことを確認できませんでした");
const QString kRefused900 =
    QStringLiteral("本体がブロック900の受信を拒否したため、ダウンロードを中止しました");

} // namespace

class TestPhotoFaults : public QObject {
    Q_OBJECT

    QTemporaryDir work_;
    QString photo_;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFileInfo::exists(e2e::unitProgram()), qPrintable(e2e::unitProgram()));
        QVERIFY2(QFileInfo::exists(e2e::cliProgram()), qPrintable(e2e::cliProgram()));
        registerLinkBackends();
        const QImage picture = e2e::testPhoto();
        photo_ = work_.filePath(QStringLiteral("photo.bmp"));
        QVERIFY(picture.save(photo_, "BMP"));
    }

    void faults_data() {
        QTest::addColumn<QStringList>("unitArgs");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed"); ///< the unit received "DN"
        QTest::addColumn<int>("slot1");   ///< afterwards: 1 photo, 0 empty, -1 the unit cannot be asked

        const QStringList slow{"--byte-rate", "100000"}; // about 5 s of pixels: time to pull the cable
        QTest::newRow("no fault") << QStringList{} << int(Program) << 0 << kDone << true << 1;
        QTest::newRow("cable pulled mid-stream")
            << slow << int(PullMidStream) << 3 << kUsbError << false << -1;
        // A unit that stops answering is a USB failure or a time-out (3) at every step, as it is at the
        // first.
        QTest::newRow("cable pulled at the announcement")
            << QStringList{"--fault", "pull-cable=1"} << int(Program) << 3 << kUsbError << false << -1;
        QTest::newRow("stall at the screen check")
            << QStringList{"--fault", "stall=0"} << int(Here) << 3 << kTimeout << false << -1;
        QTest::newRow("stall at the announcement")
            << QStringList{"--fault", "stall=1"} << int(Here) << 3 << kTimeout << false << -1;
        QTest::newRow("stall after the stream")
            << QStringList{"--fault", "stall=2"} << int(Here) << 3 << kTimeout << false << -1;
        QTest::newRow("stall mid-stream (block not answered)")
            << QStringList{"--fault", "drop-block-reply=900"} << int(Here) << 3 << kUsbError << false << 0;
        // A refusal is the unit's answer, not a lost link.
        QTest::newRow("block refused")
            << QStringList{"--fault", "refuse-block=900"} << int(Program) << 1 << kRefused900 << false << 0;
        // "DN" has no answer: only the occupancy after it tells whether the unit kept the photo.
        QTest::newRow("stall at DN") << QStringList{"--fault", "stall=3"} << int(Here) << 3 << kNotConfirmed
                                     << true << -1;
        QTest::newRow("cable pulled at DN")
            << QStringList{"--fault", "pull-cable=3"} << int(Program) << 3 << kNotConfirmed << true << -1;
        QTest::newRow("DN ignored") << QStringList{"--fault", "ignore-dn"} << int(Program) << 1 << kNotKept
                                    << true << 0;
        QTest::newRow("over-long mode answer")
            << QStringList{"--fault", "long-reply=0"} << int(Program) << 0 << kDone << true << 1;
        QTest::newRow("over-long announcement answer")
            << QStringList{"--fault", "long-reply=1"} << int(Program) << 0 << kDone << true << 1;
        QTest::newRow("NUL in the mode answer")
            << QStringList{"--fault", "nul-reply=0"} << int(Program) << 0 << kDone << true << 1;
        QTest::newRow("NUL in a block answer")
            << QStringList{"--fault", "nul-reply=100"} << int(Program) << 0 << kDone << true << 1;
        QTest::newRow("wrong identity")
            << QStringList{"--fault", "wrong-identity"} << int(Program) << 3 << kWrongUnit << false << -1;
        QTest::newRow("busy") << QStringList{"--fault", "busy=1"} << int(Program) << 1 << kBusy << false << 0;
        QTest::newRow("wrong screen")
            << QStringList{"--mode", "data"} << int(Program) << 1 << kSetPhoto << false << -1;
    }

    void faults() {
        QFETCH(QStringList, unitArgs);
        QFETCH(int, how);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        QFETCH(int, slot1);

        e2e::UnitProcess unit;
        QVERIFY(unit.start(unitArgs));
        QTemporaryDir cwd;
        const QStringList args{"photo", "1", photo_};
        e2e::CliRun run;
        if (how == Here) {
            run = e2e::runHere(unit.address(), args, cwd.path());
        } else {
            QElapsedTimer sinceAnnounced;
            run = e2e::runProgram(unit.address(), args, cwd.path(), [&] {
                if (how != PullMidStream || !unit.running()) return;
                if (!sinceAnnounced.isValid() && unit.received("D1")) sinceAnnounced.start();
                if (sinceAnnounced.isValid() && sinceAnnounced.elapsed() > 1000) unit.pullCable();
            });
            if (how == PullMidStream) QVERIFY2(!unit.running(), "the cable was never pulled");
        }
        QVERIFY2(run.ended, qPrintable(QStringLiteral("hung; said: ") + run.err));
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The unit may take the program's last lines in after the program has ended.
        if (closed)
            QTRY_VERIFY(unit.received("DN"));
        else
            QVERIFY(!unit.received("DN"));
        QCOMPARE(e2e::filesIn(cwd.path()), QStringList());

        if (slot1 >= 0) {
            // The unit is still there: it holds the photo exactly when the download completed.
            e2e::UnitProcess* alive = &unit;
            const e2e::CliRun slots = e2e::runProgram(alive->address(), {"slots"}, cwd.path());
            QCOMPARE(slots.exitCode, 0);
            QVERIFY2(slots.out.startsWith(slot1 ? "1 photo\n" : "1 empty\n"), qPrintable(slots.out));
        }
    }
};

QTEST_GUILESS_MAIN(TestPhotoFaults)
#include "tst_photofaults.moc"

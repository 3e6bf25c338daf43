// The same job from the main window and from kestrova-cli, on the same virtual unit: the wire traces of the
// job, from its first command to the unit's last answer, are the same byte for byte (pixel blocks by
// checksum).
#include "Flags.h"
#include "MainCapture.h"
#include "MainFixture.h"
#include "SharedFlags.h"
#include "SimCli.h"
#include "VirtualUnit.h"
#include "WireTrace.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The trace's records without their time stamps, from the first command that starts with `from` on.
QStringList jobRecords(const QString& path, const QByteArray& from) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList records;
    bool started = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0 || line.startsWith('#')) continue;
        const QByteArray record = line.mid(space + 1);
        if (record.startsWith('#')) continue; // the program's own notes
        started = started || (record.startsWith("->") && record.contains("CMD:" + from));
        if (started) records << QString::fromLatin1(record);
    }
    return records;
}

} // namespace

class TestSameWire : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        // A photo of the unit's own size: both front ends send its pixels as they are.
        QImage photo(640, 360, QImage::Format_RGB32);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                photo.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 360, (x ^ y) & 0xFF));
        QVERIFY(photo.save(dir.filePath("photo.bmp"), "BMP"));
    }

    // One row per job both front ends run: what the window does, what the command line is given, the command
    // the job starts with, and what the window's user reads at its end.
    void sameJob_data() {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QStringList>("cli");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QString>("told");
        QTest::addColumn<int>("records"); // at least: the commands and answers of the job
        QTest::newRow("photo download")
            << "photo" << QStringList{"photo", "2", dir.filePath("photo.bmp")} << QByteArray("D2")
            << QStringLiteral("ダウンロードが完了しました") << 1800;
        QTest::newRow("screen capture")
            << "capture" << QStringList{"capture", dir.filePath("cli.bmp")} << QByteArray("Q")
            << QStringLiteral("キャプチャ完了しました") << 9900;
        QTest::newRow("delete a photo") << "delete" << QStringList{"delete", "2"} << QByteArray("A1")
                                        << QStringLiteral("この画像を削除してもよろしいですか") << 6;
    }
    void sameJob() {
        QFETCH(QString, job);
        QFETCH(QStringList, cli);
        QFETCH(QByteArray, from);
        QFETCH(QString, told);
        QFETCH(int, records);
        const QString windowTrace = dir.filePath(job + ".window.trace"),
                      cliTrace = dir.filePath(job + ".cli.trace");
        // Both front ends start from the same unit: slot 2 holds the photo.
        const QImage stored(dir.filePath("photo.bmp"));
        TfrmMain* w = f.start("sim", false);
        if (job == "delete") MainFixture::unit().setSlotPhoto(2, stored);
        QString error;
        if (job == "photo") QVERIFY(w->LoadPhotoFile(dir.filePath("photo.bmp")));
        w->SelectSlot(1); // slot 2, counted from 0
        QVERIFY2(startWireTrace(windowTrace, "kestrova", "sim", &error), qPrintable(error));
        f.dialogs.answers = {MsgAnswer::Yes};
        const QString wasFolder = QDir::currentPath();
        QDir::setCurrent(dir.path()); // the window's capture goes into the current folder
        if (job == "photo") w->spdBtnDLClick();
        if (job == "capture") spdBtnCapClick(*w);
        if (job == "delete") w->spdBtnDelClick();
        QVERIFY(MainFixture::waitTransferEnd(60000));
        stopWireTrace();
        QDir::setCurrent(wasFolder);
        QVERIFY2(f.dialogs.texts().contains(told), qPrintable(f.dialogs.texts().join('|')));
        f.window.reset();
        resetSharedFlags(); // as a new kestrova-cli process starts

        if (job == "delete") MainFixture::unit().setSlotPhoto(2, stored);
        QByteArray out, err;
        const int rc = runSimCli(QStringList{"--trace", cliTrace} + cli, out, err);
        QVERIFY2(rc == 0, err.constData());

        QStringList fromWindow = jobRecords(windowTrace, from), fromCli = jobRecords(cliTrace, from);
        // The command line then ends its session with "K"; the window stays on.
        while (!fromCli.isEmpty() && fromCli.last().contains("CMD:K"))
            fromCli.removeLast();
        QVERIFY(fromWindow.size() >= records);
        QVERIFY(fromWindow.last().startsWith("<-")); // the job ends on the unit's answer
        QCOMPARE(fromCli, fromWindow);
    }
};

QTEST_MAIN(TestSameWire)
#include "tst_samewire.moc"

// The same job from the main window and from kestrova-cli, on the same virtual unit: the wire traces of the
// job, from its announcement to the unit's last answer, are the same byte for byte.
#include "Flags.h"
#include "MainFixture.h"
#include "SharedFlags.h"
#include "SimCli.h"
#include "WireTrace.h"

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

    void photoDownload() {
        const QString windowTrace = dir.filePath("window.trace"), cliTrace = dir.filePath("cli.trace");
        TfrmMain* w = f.start("sim", false);
        QVERIFY(w->LoadPhotoFile(dir.filePath("photo.bmp")));
        w->SelectSlot(1); // slot 2, counted from 0
        QString error;
        QVERIFY2(startWireTrace(windowTrace, "kestrova", "sim", &error), qPrintable(error));
        f.dialogs.answers = {MsgAnswer::Yes};
        w->spdBtnDLClick();
        QVERIFY(MainFixture::waitTransferEnd(60000));
        stopWireTrace();
        QCOMPARE(f.dialogs.texts().last(), QStringLiteral("ダウンロードが完了しました"));
        f.window.reset();
        resetSharedFlags(); // as a new kestrova-cli process starts

        QByteArray out, err;
        const int rc = runSimCli({"--trace", cliTrace, "photo", "2", dir.filePath("photo.bmp")}, out, err);
        QVERIFY2(rc == 0, err.constData());
        QVERIFY2(err.contains("ダウンロードが完了しました"), err.constData());

        QStringList fromWindow = jobRecords(windowTrace, "D2"), fromCli = jobRecords(cliTrace, "D2");
        // The command line then ends its session with "K"; the window stays on.
        while (!fromCli.isEmpty() && fromCli.last().contains("CMD:K"))
            fromCli.removeLast();
        QVERIFY(fromWindow.size() > 1800); // the announcement, 1800 blocks and their answers, the close
        QVERIFY(fromWindow.last().startsWith("<-")); // the occupancy's answer
        QCOMPARE(fromCli, fromWindow);
    }
};

QTEST_MAIN(TestSameWire)
#include "tst_samewire.moc"

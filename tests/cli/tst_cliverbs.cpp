// The slot, photo and history verbs against the in-process virtual unit.
#include "Backends.h"
#include "BoxFilter.h"
#include "Cli.h"
#include "Interrupts.h"
#include "LinkSettings.h"
#include "PixelStream.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "UnitColours.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Standard output whose reader went away: every write fails, as with EPIPE.
class GoneReader : public QIODevice {
public:
    // The device must be open: QIODevice turns a write to a closed device away by itself, so
    // writeData below would not be reached and the failure would come from the wrong place.
    GoneReader() { open(QIODevice::WriteOnly); }

protected:
    // Pure virtual in QIODevice, so it has to exist; with the device opened WriteOnly a read is
    // refused before it gets here.
    qint64 readData(char*, qint64) override { return -1; }
    // -1 is QIODevice's error value, where 0 would only mean that no bytes were taken this time.
    qint64 writeData(const char*, qint64) override { return -1; }
};

class TestCliVerbs : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Standard output and standard error of the latest run; a second run in the same test replaces
    // what the checks read, so check before running again.
    QByteArray out, err;

    int run(const QStringList& args) { return runSimCli(args, out, err); }

private Q_SLOTS:
    // Runs once, before the first test. The backends have to be registered before a command line
    // can open the virtual unit, and a failed QVERIFY here skips all the tests, which could not
    // work without the pictures.
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        // Bounds the wait in the rows where the unit falls silent. It is longer than the 300 ms
        // stream time-out set in init(), so a stream left open ends on the unit's side first.
        linkSettings().replyTimeoutMs = 400;
        // Twice 640 x 360 in both directions: at 50 % the view is exactly one frame, and at 100 %
        // there is room to move the frame.
        QImage photo(1280, 720, QImage::Format_RGB32);
        // The colour depends on the position, so a frame taken from the wrong place shows up.
        // Pixel (600,300) has red 600 / 5 = 120, green 300 / 3 = 100 and blue 900 & 0xFF = 132;
        // blue changes with a step of a single pixel.
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x)
                photo.setPixel(x, y, qRgb(x / 5, y / 3, (x + y) & 0xFF));
        QVERIFY(photo.save(dir.filePath("photo.bmp"), "BMP"));
        // Smaller than 640 x 360 in both directions, for the row that must be refused.
        QImage small(320, 200, QImage::Format_RGB32);
        small.fill(Qt::red);
        QVERIFY(small.save(dir.filePath("small.bmp"), "BMP"));
    }
    // Runs before each row as well as each test, so slots, screen, faults and received lines from
    // the row before do not leak into the next one.
    void init() {
        simUnit().reset();
        simUnit().setStreamTimeoutMs(300);
    }

    // "setup" is a small code that slotVerbs() reads: empty leaves the unit as it is, "neither"
    // and "data" choose a screen, and "stall N" makes the unit silent after N answers. "sent" is
    // the exact list of lines, so an extra line or a changed order fails too.
    void slotVerbs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QList<QByteArray>>("sent");
        // The listing after slot 4 is deleted: of the two photos slotVerbs() stores, the one in
        // slot 2 is left.
        const QByteArray occupied("1 empty\n2 photo\n3 empty\n4 empty\n");
        QTest::newRow("slots") << QStringList{"slots"} << "" << 0
                               << QByteArray("1 empty\n2 photo\n3 empty\n4 photo\n")
                               << QList<QByteArray>{"E", "K"};
        // A refusal prints nothing on standard output and exits 1, and the closing "K" is still
        // sent.
        QTest::newRow("slots off the screens")
            << QStringList{"slots"} << "neither" << 1 << QByteArray() << QList<QByteArray>{"E", "K"};
        // "E" asks for the occupancy first, because the next command depends on it. The V commands
        // count from 0, so slot 2 becomes "V1".
        QTest::newRow("show a photo")
            << QStringList{"show", "2"} << "" << 0 << QByteArray() << QList<QByteArray>{"E", "V1", "K"};
        // Slot 3 is empty, so "V9" goes out instead of the "V2" its number would give, and the run
        // still counts as a success.
        QTest::newRow("show an empty slot")
            << QStringList{"show", "3"} << "" << 0 << QByteArray() << QList<QByteArray>{"E", "V9", "K"};
        QTest::newRow("show refused")
            << QStringList{"show", "2"} << "data" << 1 << QByteArray() << QList<QByteArray>{"E", "V1", "K"};
        // Here the slot number goes out as typed, "H4" for slot 4, unlike the V commands. The "E"
        // after it fetches the listing that is printed.
        QTest::newRow("delete slot 4")
            << QStringList{"delete", "4"} << "" << 0 << occupied << QList<QByteArray>{"A1", "H4", "E", "K"};
        // The refused "A1" stops the run before "H4", so nothing is deleted from the wrong screen.
        QTest::newRow("delete off the photo screen")
            << QStringList{"delete", "4"} << "data" << 1 << QByteArray() << QList<QByteArray>{"A1", "K"};
        // The slot number is checked before the link is used: not even "K" is sent.
        QTest::newRow("bad slot") << QStringList{"delete", "5"} << "" << 2 << QByteArray()
                                  << QList<QByteArray>();
        // A unit that falls silent is a time-out (3), wherever it happens, never a refusal.
        QTest::newRow("slots, silent unit")
            << QStringList{"slots"} << "stall 0" << 3 << QByteArray() << QList<QByteArray>{"E", "K"};
        QTest::newRow("show, silent after the occupancy")
            << QStringList{"show", "2"} << "stall 1" << 3 << QByteArray()
            << QList<QByteArray>{"E", "V1", "K"};
        // "A1" is answered and "H4" is not, so the "E" for the new listing is left out; "K" goes
        // out all the same.
        QTest::newRow("delete, silent after the screen check")
            << QStringList{"delete", "4"} << "stall 1" << 3 << QByteArray()
            << QList<QByteArray>{"A1", "H4", "K"};
    }
    void slotVerbs() {
        QFETCH(QStringList, args);
        QFETCH(QString, setup);
        QFETCH(int, exit);
        QFETCH(QByteArray, output);
        QFETCH(QList<QByteArray>, sent);
        QImage p(640, 360, QImage::Format_RGB32);
        p.fill(Qt::white);
        // Slots 2 and 4 are filled and 1 and 3 stay empty, which the expected listings and the
        // choice between "V1" and "V9" rely on.
        simUnit().setSlotPhoto(2, p);
        simUnit().setSlotPhoto(4, p);
        if (setup == "neither") simUnit().setMode(ScreenMode::Neither);
        if (setup == "data") simUnit().setMode(ScreenMode::DataTransfer);
        // mid(6) skips the six characters of "stall ", so "stall 1" gives 1. The fault has to be
        // in place before run() starts the exchange.
        if (setup.startsWith("stall ")) simUnit().injectFault(UnitFault::Stall, setup.mid(6).toInt());
        QCOMPARE(run(args), exit);
        QCOMPARE(out, output);
        if (exit == 3) QVERIFY2(err.startsWith("USB通信がタイムアウトしました"), err.constData());
        QCOMPARE(simUnit().receivedLines(), sent);
    }

    void photo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        // Rows with a non-zero exit leave it null as well; photo() returns before reading it for
        // them.
        QTest::addColumn<QRect>("crop"); // null: fitted
        QTest::newRow("fitted") << QStringList{"photo", "3", dir.filePath("photo.bmp")} << 0 << QRect();
        // The frame fits: 600 + 640 = 1240 of 1280 and 300 + 360 = 660 of 720.
        QTest::newRow("framed at 100 %")
            << QStringList{"photo", "3", dir.filePath("photo.bmp"), "--frame", "600,300"} << 0
            << QRect(600, 300, 640, 360);
        // At 50 % the view is 640 x 360, the size of the frame itself, so 0,0 is the one position
        // that fits and 700,0 is outside.
        QTest::newRow("frame outside the view")
            << QStringList{"photo", "3", dir.filePath("photo.bmp"), "--frame", "700,0", "--zoom", "50"} << 2
            << QRect();
        QTest::newRow("photo too small")
            << QStringList{"photo", "3", dir.filePath("small.bmp")} << 2 << QRect();
        QTest::newRow("missing file") << QStringList{"photo", "3", dir.filePath("none.bmp")} << 2 << QRect();
    }
    void photo() {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QRect, crop);
        QCOMPARE(run(args), exit);
        // The unit starts with slot 3 empty, so an occupied slot can only come from this run.
        QCOMPARE(simUnit().slotOccupied(3), exit == 0);
        // A bad argument or picture must be found before "D3", since that command opens the
        // download to the slot.
        if (exit != 0) {
            QVERIFY(!err.isEmpty());
            QVERIFY(!simUnit().receivedLines().contains("D3"));
            return;
        }
        QImage src(dir.filePath("photo.bmp"));
        const QImage expected = crop.isNull() ? FitPicture(src) : src.copy(crop);
        const QImage stored = simUnit().slotPhotoImage(3);
        // The unit keeps 16-bit colours: compare after the same packing.
        for (QPoint at : {QPoint(0, 0), QPoint(639, 359), QPoint(320, 180), QPoint(17, 300)}) {
            // Red and blue may differ by up to 8 and green by up to 4. The points are two opposite
            // corners, the centre and one near the left edge, so a shifted or mirrored picture is
            // likely to miss at one of them.
            const QRgb a = expected.pixel(at), b = stored.pixel(at);
            QVERIFY2(qAbs(qRed(a) - qRed(b)) < 9 && qAbs(qGreen(a) - qGreen(b)) < 5 &&
                         qAbs(qBlue(a) - qBlue(b)) < 9,
                     qPrintable(QString("pixel %1,%2").arg(at.x()).arg(at.y())));
        }
        // Only the start is compared, because the photo test is about the picture;
        // photoDoneOnlyWhenStored() pins the whole exchange.
        QCOMPARE(simUnit().receivedLines().mid(0, 2), (QList<QByteArray>{"A1", "D3"}));
        QVERIFY(simUnit().receivedLines().contains("DN"));
    }

    // The frame through the window's zoom mapping: the bytes the unit stores are those of the part of the
    // view under the frame (averaged below 100 % unless --sampling drop asks for the stretched view),
    // dithered only when asked.
    void photoThroughTheZoom_data() {
        QTest::addColumn<QString>("zoom"); // empty: no frame, fitted
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<QString>("sampling"); // empty: not given
        QTest::addColumn<bool>("dither");
        // The first two rows expect the same bytes: leaving --sampling out below 100 % means
        // averaging.
        QTest::newRow("50 %") << "50" << QPoint(0, 0) << "" << false;
        QTest::newRow("50 %, average") << "50" << QPoint(0, 0) << "average" << false;
        QTest::newRow("50 %, drop") << "50" << QPoint(0, 0) << "drop" << false;
        QTest::newRow("50 %, dithered") << "50" << QPoint(0, 0) << "" << true;
        // 601 + 640 = 1241 and 333 + 360 = 693 stay inside 1280 x 720; odd offsets catch a
        // position rounded to even pixels.
        QTest::newRow("100 %, odd position") << "100" << QPoint(601, 333) << "" << false;
        QTest::newRow("100 %, drop") << "100" << QPoint(601, 333) << "drop" << false;
        // The last position that fits: the view is 2560 x 1440, and 1920 + 640 and 1080 + 360 land
        // exactly on its edges.
        QTest::newRow("200 %, far corner") << "200" << QPoint(1920, 1080) << "" << false;
        // Above 100 % "average" must make no difference: the expected picture is still the plainly
        // enlarged one.
        QTest::newRow("200 %, average") << "200" << QPoint(1919, 1079) << "average" << false;
        // The zoom is also accepted with a percent sign, which is why photoThroughTheZoom() tests
        // for the start "200".
        QTest::newRow("200 %, dithered") << "200%" << QPoint(777, 555) << "" << true;
        QTest::newRow("fitted, dithered") << "" << QPoint() << "" << true;
    }
    void photoThroughTheZoom() {
        QFETCH(QString, zoom);
        QFETCH(QPoint, frame);
        QFETCH(QString, sampling);
        QFETCH(bool, dither);
        QStringList args{"photo", "3", dir.filePath("photo.bmp")};
        if (!zoom.isEmpty())
            args << "--frame" << QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y()) << "--zoom" << zoom;
        if (!sampling.isEmpty()) args << "--sampling" << sampling;
        if (dither) args << "--dither";
        QCOMPARE(run(args), 0);
        const QImage src = QImage(dir.filePath("photo.bmp")).convertToFormat(QImage::Format_RGB32);
        QImage expected = FitPicture(src);
        if (!zoom.isEmpty()) {
            // The size of the whole picture at this zoom. Frame positions count in these pixels
            // and not in those of the source, so at 200 % the frame at 1920,1080 covers source
            // pixels from 960,540 on.
            const QSize view = zoom.startsWith("200") ? src.size() * 2
                               : zoom == "50"         ? src.size() / 2
                                                      : src.size();
            const QRect area(frame, QSize(640, 360));
            // Only 50 % without "drop" averages. The other cases pick the nearest pixel, and at
            // 100 % the scaling leaves the pixels as they are.
            expected = zoom == "50" && sampling != "drop"
                           ? boxFiltered(src, view, area)
                           : src.scaled(view, Qt::IgnoreAspectRatio, Qt::FastTransformation).copy(area);
        }
        // Dithering comes last, on the 640 x 360 pixels that are sent; done before scaling or
        // cropping it could give other bytes.
        if (dither) expected = ditherToUnitColours(expected);
        // An exact comparison, possible because the expected picture goes through the same
        // packing; photo() allows a tolerance instead.
        QCOMPARE(simUnit().slotPhoto(3), wireBytes(expected));
    }

    void captureAndSend() {
        const QString file = dir.filePath("screen.bmp");
        QCOMPARE(run({"capture", file}), 0);
        // 640 x 480 pixels at two bytes are 614400, which leaves 66 bytes for what stands before
        // them in the file.
        QCOMPARE(QFileInfo(file).size(), qint64(614466));
        QCOMPARE(QImage(file).size(), QSize(640, 480));
        QCOMPARE(run({"send", "E"}), 0); // one line, then the wait for "?" ends with the shrunk time-out
        QCOMPARE(out, QByteArray("0,0,0,0,0\n"));
        QCOMPARE(run({"send", "S"}), 0); // the memory test: a list ended by "?"
        QVERIFY(out.endsWith("?\n"));
        // The two kanji do have a CP932 form; the é alone makes the whole argument unusable.
        QCOMPARE(run({"send", QStringLiteral("文字\u00E9")}), 2); // no CP932 form: nothing sent
    }

    // As in the window, the download is done only once the unit has been told to keep it ("DN") on its
    // photo-frame screen and its occupancy then shows the slot filled; a unit that left the screen after the
    // last block or did not keep the photo means a failed download.
    void photoDoneOnlyWhenStored_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::addColumn<QString>("said");
        QTest::newRow("stored") << "" << 0 << QList<QByteArray>{"A1", "D3", "A0", "DN", "E", "K"}
                                << QStringLiteral("ダウンロードが完了しました");
        QTest::newRow("unit busy at A0") << "busy" << 1 << QList<QByteArray>{"A1", "D3", "A0", "K"}
                                         << QStringLiteral("ダウンロードに失敗しました");
        QTest::newRow("DN ignored") << "ignore-dn" << 1 << QList<QByteArray>{"A1", "D3", "A0", "DN", "E", "K"}
                                    << QStringLiteral("本体に画像が保存されませんでした");
    }
    void photoDoneOnlyWhenStored() {
        QFETCH(QString, fault);
        QFETCH(int, exit);
        QFETCH(QList<QByteArray>, sent);
        QFETCH(QString, said);
        VirtualUnit& unit = simUnit();
        unit.setLineObserver([&unit, fault](const QByteArray& line) {
            if (line == "D3" && fault == "busy") unit.injectFault(UnitFault::Busy, 1);
        });
        if (fault == "ignore-dn") unit.injectFault(UnitFault::IgnoreDn, 0);
        const int rc = run({"photo", "3", dir.filePath("photo.bmp")});
        unit.setLineObserver({});
        QCOMPARE(rc, exit);
        QCOMPARE(unit.receivedLines(), sent);
        QCOMPARE(unit.slotOccupied(3), exit == 0);
        const QString told = QString::fromUtf8(err);
        QVERIFY2(told.contains(said), qPrintable(told));
        QCOMPARE(told.contains(QStringLiteral("ダウンロードが完了しました")), exit == 0);
    }

    void history() {
        QTemporaryDir target;
        simUnit().setMode(ScreenMode::DataTransfer);
        QCOMPARE(run({"history", target.path()}), 0);
        QCOMPARE(QDir(target.path()).entryList({"*.csv"}).size(), 3);
        // The three paths, then the transfer's report: a title and one line per kind.
        const QList<QByteArray> lines = out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3 + 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines[i].startsWith(QFile::encodeName(target.path())) && lines[i].endsWith(".csv"),
                     lines[i]);
        QCOMPARE(QString::fromUtf8(lines[3]), QStringLiteral("転送:"));
        QVERIFY(simUnit().receivedLines().contains("DM"));
        simUnit().setMode(ScreenMode::PhotoFrame);
        QCOMPARE(run({"history", target.path()}), 1);
        QCOMPARE(run({"history", "/nonexistent/kestrova"}), 4);
    }
    // `history DIR | (sleep 1)`: the reader of the paths and the report goes away once the files are
    // written; the files' outcome decides the exit status, not the lost output.
    void historyOutputGoneAfterTheFiles() {
        QTemporaryDir target;
        simUnit().setMode(ScreenMode::DataTransfer);
        GoneReader gone;
        err.clear();
        QBuffer e(&err);
        e.open(QIODevice::WriteOnly);
        resetCliInterrupts();
        const int rc = runCli({"--device", "sim", "history", target.path()}, CliOutput{&gone, &e, false});
        resetCliInterrupts();
        QCOMPARE(rc, 0);
        QCOMPARE(QDir(target.path()).entryList({"*.csv"}).size(), 3);
        QVERIFY2(QString::fromUtf8(err).contains("計測データ転送が完了しました"), err.constData());
        QVERIFY(simUnit().receivedLines().contains("DM"));
    }

    // A record the unit garbled: kept in its file as sent, counted in the report, and the run exits 1.
    void historyMalformedRecord() {
        QTemporaryDir target;
        simUnit().setMode(ScreenMode::DataTransfer);
        simUnit().injectFault(UnitFault::LongReply, 200);
        QCOMPARE(run({"history", target.path()}), 1);
        QCOMPARE(QDir(target.path()).entryList({"*.csv"}).size(), 3);
        const QString said = QString::fromUtf8(err);
        QVERIFY2(said.contains("本体から受け取った記録のうち1件が正しくありません") &&
                     said.contains("項目目が数値ではありません"),
                 qPrintable(said));
        QVERIFY2(QString::fromUtf8(out).contains("正しくない記録1件"), out.constData());
    }
};

// The moc file included below is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestCliVerbs)
#include "tst_cliverbs.moc"

// `kestrova-cli photo --fill` and `--frame auto` on the virtual unit: the slot stores the picture the library
// builds for those choices (the window sends the same), the frame is placed on the face of a photograph, and
// the choices that do not go together are usage errors that send nothing.
#include "Backends.h"
#include "FaceFinder.h"
#include "LinkSettings.h"
#include "PhotoCaption.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "SlotPicture.h"
#include "UnitColours.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestCliFill : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray out, err;
    QImage portrait, astronaut;

    int run(const QStringList& args) { return runSimCli(args, out, err); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        portrait = QImage(720, 960, QImage::Format_RGB32);
        for (int y = 0; y < portrait.height(); ++y)
            for (int x = 0; x < portrait.width(); ++x)
                portrait.setPixel(x, y, qRgb(1 + x / 3, 1 + y / 4, 1 + (x * y) % 250));
        QVERIFY(portrait.save(path("portrait.bmp"), "BMP"));
        QVERIFY(portrait.mirrored(true, false).save(path("other.bmp"), "BMP"));
        // The photograph of a face, large enough for the slot (a 300 x 400 portrait, doubled).
        const QImage face(QFINDTESTDATA("../picture/fixtures/astronaut-portrait.jpg"));
        QVERIFY(!face.isNull());
        astronaut = face.scaled(900, 1200, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        QVERIFY(astronaut.save(path("astronaut.bmp"), "BMP"));
        // A camera's JPEG: the same photograph with its date taken in the Exif data.
        QFile jpeg(path("camera.jpg"));
        QVERIFY(jpeg.open(QIODevice::WriteOnly));
        jpeg.write(fixture::jpegWithExif(fixture::encoded(astronaut, "JPEG", 90),
                                         fixture::exifTiffWithDate("2024:05:03 14:07:59")));
    }
    void init() {
        simUnit().reset();
        simUnit().setStreamTimeoutMs(300);
    }

    void fills_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("fill");
        QTest::newRow("fit, the default") << QStringList{"portrait.bmp"} << int(SlotFill::Fit);
        QTest::newRow("fit") << QStringList{"portrait.bmp", "--fill", "fit"} << int(SlotFill::Fit);
        QTest::newRow("crop") << QStringList{"portrait.bmp", "--fill", "crop"} << int(SlotFill::Crop);
        QTest::newRow("crop on a face")
            << QStringList{"astronaut.bmp", "--fill", "crop"} << int(SlotFill::Crop);
        QTest::newRow("pair") << QStringList{"portrait.bmp", "other.bmp", "--fill", "pair"}
                              << int(SlotFill::Pair);
        QTest::newRow("blur, dithered")
            << QStringList{"--fill", "blur", "portrait.bmp", "--dither"} << int(SlotFill::Blur);
    }
    void fills() {
        QFETCH(QStringList, args);
        QFETCH(int, fill);
        QStringList full{"photo", "2"};
        QStringList files;
        for (const QString& a : args) {
            const bool file = a.endsWith(".bmp");
            full << (file ? dir.filePath(a) : a);
            if (file) files << dir.filePath(a);
        }
        QCOMPARE(run(full), 0);
        const QImage first(files.value(0));
        const QImage second = files.size() > 1 ? QImage(files[1]) : QImage();
        SlotChoices choices;
        choices.fill = SlotFill(fill);
        choices.dither = args.contains("--dither");
        const bool placed = choices.fill == SlotFill::Crop || choices.fill == SlotFill::Pair;
        const QImage expected = buildSlotPicture(
            first.convertToFormat(QImage::Format_RGB32), choices,
            placed ? findSubject(first) : PhotoSubject{}, second.convertToFormat(QImage::Format_RGB32),
            placed && !second.isNull() ? findSubject(second) : PhotoSubject{});
        QCOMPARE(simUnit().slotPhoto(2), wireBytes(expected));
        if (choices.fill != SlotFill::Fit && files[0].endsWith("portrait.bmp")) {
            // A portrait fills the whole slot: no column stays black.
            const QImage stored = simUnit().slotPhotoImage(2);
            for (int x = 0; x < 640; x += 7)
                QVERIFY2((stored.pixel(x, 180) & 0xFFFFFF) != 0, qPrintable(QString::number(x)));
        }
    }

    // --frame auto at 100 %: the 640 x 360 frame of the 900 x 1200 photograph holds the face (boxed by eye at
    // three times the fixture's 92,58 68 x 70), centred on it.
    void frameOnTheFace() {
        QCOMPARE(run({"photo", "2", path("astronaut.bmp"), "--frame", "auto"}), 0);
        const QRect face(276, 174, 204, 210);
        const QPoint centred(face.center().x() - 320, face.center().y() - 180);
        // The detector's box differs from the eye's by a few pixels, and the frame with it.
        QPoint at(-1, -1);
        for (int y = centred.y() - 16; y <= centred.y() + 16 && at.y() < 0; ++y)
            for (int x = centred.x() - 16; x <= centred.x() + 16 && at.y() < 0; ++x)
                if (simUnit().slotPhoto(2) == wireBytes(astronaut.copy(x, y, 640, 360))) at = QPoint(x, y);
        QVERIFY2(at.y() >= 0, "the frame is not centred on the face");
        QVERIFY(QRect(at, QSize(640, 360)).contains(face));
    }

    // --caption date: the date taken (a bitmap has none: the file's time, said on standard error) in the
    // corner of the picture the library builds; --preview writes that picture in the unit's colours and
    // sends nothing.
    void caption_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("date"); // empty: the file's time
        QTest::addColumn<bool>("preview");
        QTest::newRow("crop, the date taken")
            << QStringList{"camera.jpg", "--fill", "crop"} << QStringLiteral("2024年5月3日") << false;
        QTest::newRow("fit, the file's time") << QStringList{"portrait.bmp"} << QString() << false;
        QTest::newRow("pair dithered, the left photo's date")
            << QStringList{"camera.jpg", "portrait.bmp", "--fill", "pair", "--dither"}
            << QStringLiteral("2024年5月3日") << false;
        QTest::newRow("blur, previewed")
            << QStringList{"camera.jpg", "--fill", "blur"} << QStringLiteral("2024年5月3日") << true;
    }
    void caption() {
        QFETCH(QStringList, args);
        QFETCH(QString, date);
        QFETCH(bool, preview);
        QStringList full{"photo", "3", "--caption", "date"};
        QStringList files;
        for (const QString& a : args) {
            const bool file = a.contains('.');
            full << (file ? dir.filePath(a) : a);
            if (file) files << dir.filePath(a);
        }
        const QString written = path("preview.png");
        QFile::remove(written);
        if (preview) full << "--preview" << written;
        QCOMPARE(run(full), 0);
        const QString fileDate = captionText(QFileInfo(files[0]).lastModified().date());
        QCOMPARE(err.contains("ファイルの更新日時"), date.isEmpty());
        if (date.isEmpty()) QVERIFY2(err.contains(fileDate.toUtf8()), err.constData());

        SlotChoices choices;
        choices.fill = args.contains("crop")   ? SlotFill::Crop
                       : args.contains("pair") ? SlotFill::Pair
                       : args.contains("blur") ? SlotFill::Blur
                                               : SlotFill::Fit;
        choices.dither = args.contains("--dither");
        choices.caption = date.isEmpty() ? fileDate : date;
        const QImage first = loadPicture(files[0], PictureUse::Photo).image;
        const QImage second = files.size() > 1 ? loadPicture(files[1], PictureUse::Photo).image : QImage();
        const bool placed = choices.fill == SlotFill::Crop || choices.fill == SlotFill::Pair;
        const QImage expected =
            buildSlotPicture(first, choices, placed ? findSubject(first) : PhotoSubject{}, second,
                             placed && !second.isNull() ? findSubject(second) : PhotoSubject{});
        QVERIFY(expected !=
                buildSlotPicture(first, SlotChoices{choices.fill, {}, choices.dither, {}},
                                 placed ? findSubject(first) : PhotoSubject{}, second,
                                 placed && !second.isNull() ? findSubject(second) : PhotoSubject{}));
        if (preview) {
            QImage shown = expected;
            toUnitColours(shown);
            QCOMPARE(QImage(written).convertToFormat(QImage::Format_RGB32), shown);
            QVERIFY(simUnit().receivedLines().isEmpty());
        } else {
            QCOMPARE(simUnit().slotPhoto(3), wireBytes(expected));
        }
    }

    void refused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("pair with one photo")
            << QStringList{"portrait.bmp", "--fill", "pair"}
            << QByteArray("kestrova-cli: usage: kestrova-cli [--device ADDR] photo SLOT");
        QTest::newRow("two photos without pair")
            << QStringList{"portrait.bmp", "other.bmp", "--fill", "crop"}
            << QByteArray("kestrova-cli: usage: kestrova-cli [--device ADDR] photo SLOT");
        QTest::newRow("an unknown fill")
            << QStringList{"portrait.bmp", "--fill", "stretch"}
            << QByteArray("kestrova-cli: usage: kestrova-cli [--device ADDR] photo SLOT");
        QTest::newRow("a frame with crop") << QStringList{"portrait.bmp", "--fill", "crop", "--frame", "auto"}
                                           << QByteArray("kestrova-cli: --frame");
        QTest::newRow("a caption other than the date")
            << QStringList{"portrait.bmp", "--caption", "name"} << QByteArray("--caption takes date");
        QTest::newRow("pair, the second unreadable")
            << QStringList{"portrait.bmp", "none.bmp", "--fill", "pair"} << QByteArray("");
    }
    void refused() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        QStringList full{"photo", "2"};
        for (const QString& a : args)
            full << (a.endsWith(".bmp") ? dir.filePath(a) : a);
        QCOMPARE(run(full), 2);
        QVERIFY2(err.startsWith(message) && !err.isEmpty(), err.constData());
        QVERIFY(!simUnit().receivedLines().contains("D2"));
        QVERIFY(!simUnit().slotOccupied(2));
    }
};

QTEST_MAIN(TestCliFill)
#include "tst_clifill.moc"

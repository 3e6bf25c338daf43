// `kestrova-cli photos FOLDER` on the in-process virtual unit: the four slots hold the pictures the library
// builds of the photos expected (worked out here from the folder's names and dates), the next run four
// others, and the exit status and messages say what happened to the photos that could not be used.
#include "Backends.h"
#include "FaceFinder.h"
#include "LinkSettings.h"
#include "PhotoFolder.h"
#include "PhotoLoader.h"
#include "SimBackend.h"
#include "SimCli.h"
#include "SlotPicture.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A photo of its own colours: every slot picture of two of them differs.
QImage photoOf(int n, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb((x + 37 * n) % 256, (y + 59 * n) % 256, (x + y + 11 * n) % 256));
    return img;
}

} // namespace

class TestPhotosVerb : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString folder_;
    QByteArray out_, err_;
    int n_ = 0;

    int run(const QStringList& args) { return runSimCli(QStringList{"photos"} + args, out_, err_); }
    QString write(const QString& name, const QImage& img) {
        const QString path = folder_ + '/' + name;
        QDir().mkpath(QFileInfo(path).path());
        return img.save(path, "PNG") ? path : QString();
    }
    // The picture the slot should hold for these photos and fill, built from the files themselves.
    static QImage expected(const QStringList& files, SlotFill fill) {
        std::vector<QImage> photos;
        for (const QString& f : files)
            photos.push_back(loadPicture(f, PictureUse::Photo).image);
        SlotChoices choices;
        choices.fill = fill == SlotFill::Pair && files.size() < 2 ? SlotFill::Crop : fill;
        const bool placed = choices.fill == SlotFill::Crop || choices.fill == SlotFill::Pair;
        const bool pair = choices.fill == SlotFill::Pair;
        return buildSlotPicture(photos[0], choices, placed ? findSubject(photos[0]) : PhotoSubject{},
                                pair ? photos[1] : QImage(), pair ? findSubject(photos[1]) : PhotoSubject{});
    }
    void checkSlots(const QList<QStringList>& files, SlotFill fill) {
        for (int s = 0; s < files.size(); ++s)
            QVERIFY2(simUnit().slotPhoto(s + 1) == wireBytes(expected(files[s], fill)),
                     qPrintable(QStringLiteral("slot %1: %2").arg(s + 1).arg(files[s].join(' '))));
    }

private Q_SLOTS:
    void initTestCase() {
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
    }
    void init() {
        simUnit().reset();
        simUnit().setStreamTimeoutMs(300);
        ++n_;
        folder_ = dir_.filePath(QStringLiteral("photos%1").arg(n_));
        QVERIFY(QDir().mkpath(folder_));
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state%1").arg(n_)).toLocal8Bit());
    }

    // Six photos: the first run a to d, the second e, f and then a, b again (the round is complete).
    void nextRuns() {
        QStringList files;
        for (int i = 0; i < 6; ++i)
            files << write(QStringLiteral("%1/%2.png").arg(i < 3 ? "x" : "y").arg(QChar('a' + i)),
                           photoOf(i, {800 + 10 * i, 450}));
        QCOMPARE(run({folder_}), 0);
        QVERIFY2(err_.contains("ダウンロードが完了しました"), err_.constData());
        checkSlots({{files[0]}, {files[1]}, {files[2]}, {files[3]}}, SlotFill::Fit);
        QCOMPARE(
            out_,
            QStringLiteral("1 %1\n2 %2\n3 %3\n4 %4\n").arg(files[0], files[1], files[2], files[3]).toUtf8());
        QCOMPARE(run({folder_, "--fill", "blur"}), 0);
        checkSlots({{files[4]}, {files[5]}, {files[0]}, {files[1]}}, SlotFill::Blur);
        QCOMPARE(run({"--pick", "next", folder_}), 0);
        checkSlots({{files[2]}, {files[3]}, {files[4]}, {files[5]}}, SlotFill::Fit);
    }

    void pairAndNewest() {
        // Portraits with their dates in the file's time: p1 and p3 near each other, p2 and p4.
        const QList<std::pair<QString, QDateTime>> entries{
            {"p1.png", QDateTime(QDate(2020, 1, 1), QTime(10, 0))},
            {"p2.png", QDateTime(QDate(2023, 6, 1), QTime(10, 0))},
            {"p3.png", QDateTime(QDate(2020, 1, 2), QTime(10, 0))},
            {"p4.png", QDateTime(QDate(2023, 6, 2), QTime(10, 0))},
            {"wide.png", QDateTime(QDate(2021, 1, 1), QTime(10, 0))}};
        QStringList files;
        for (int i = 0; i < entries.size(); ++i) {
            const bool wide = entries[i].first.startsWith("wide");
            files << write(entries[i].first, photoOf(i, wide ? QSize(900, 500) : QSize(720, 960)));
            QFile f(files.last());
            QVERIFY(f.open(QIODevice::ReadWrite) &&
                    f.setFileTime(entries[i].second, QFileDevice::FileModificationTime));
        }
        QCOMPARE(run({folder_, "--fill", "pair", "--pick", "newest"}), 0);
        // Newest first: p4 (with p2, earlier, on the left), wide alone, p3 with p1.
        checkSlots({{files[1], files[3]}, {files[4]}, {files[0], files[2]}}, SlotFill::Pair);
        QVERIFY(simUnit().slotPhoto(4).isEmpty());
        QVERIFY2(err_.contains("スロット1〜3"), err_.constData()); // fewer than four: said
    }

    void statuses_data() {
        QTest::addColumn<QStringList>("names"); // files written: "bad" ones cut short, "txt" not a photo
        QTest::addColumn<QStringList>("args");  // after the folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("stored"); // in slot order
        QTest::addColumn<QStringList>("said");   // on standard error
        QTest::newRow("four of five")
            << QStringList{"a", "b", "c", "d", "e"} << QStringList{} << 0 << QStringList{"a", "b", "c", "d"}
            << QStringList{"ダウンロードが完了しました"};
        QTest::newRow("fewer than four")
            << QStringList{"a", "b", "notes.txt"} << QStringList{} << 0 << QStringList{"a", "b"}
            << QStringList{"ダウンロードが完了しました",
                           "フォルダの写真が足りないため、スロット1〜2に入れました"};
        QTest::newRow("unreadable skipped and named")
            << QStringList{"a", "bad1", "b", "c", "d"} << QStringList{} << 2
            << QStringList{"a", "b", "c", "d"}
            << QStringList{"読めない写真を飛ばしました: " + QStringLiteral("%1/bad1.png"),
                           "途中で切れています"};
        QTest::newRow("nothing readable") << QStringList{"bad1", "notes.txt"} << QStringList{} << 2
                                          << QStringList{} << QStringList{"に読める写真がありません"};
        QTest::newRow("unknown pick")
            << QStringList{"a"} << QStringList{"--pick", "oldest"} << 2 << QStringList{}
            << QStringList{"usage: kestrova-cli [--device ADDR] photos FOLDER"};
        QTest::newRow("unknown fill") << QStringList{"a"} << QStringList{"--fill", "stretch"} << 2
                                      << QStringList{} << QStringList{"usage:"};
        QTest::newRow("unknown option") << QStringList{"a"} << QStringList{"--frame", "auto"} << 2
                                        << QStringList{} << QStringList{"不明なオプションです: --frame"};
        QTest::newRow("a value missing")
            << QStringList{"a"} << QStringList{"--pick"} << 2 << QStringList{} << QStringList{"--pick"};
        QTest::newRow("two folders") << QStringList{"a"} << QStringList{"@"} << 2 << QStringList{}
                                     << QStringList{"usage:"};
        QTest::newRow("an empty folder, as the daily job passes an unset one")
            << QStringList{"a"} << QStringList{"@empty"} << 2 << QStringList{}
            << QStringList{"KESTROVA_PHOTOS_FOLDER"};
        QTest::newRow("no folder") << QStringList{"a"} << QStringList{"@missing"} << 2 << QStringList{}
                                   << QStringList{"を読み込めませんでした"};
    }
    void statuses() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, said);
        int i = 0;
        for (const QString& name : names) {
            if (name.endsWith(".txt")) {
                QVERIFY(QFile(folder_ + '/' + name).open(QIODevice::WriteOnly));
                continue;
            }
            const QString path = write(name + ".png", photoOf(i++, {800, 450}));
            if (name.startsWith("bad")) QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        }
        QStringList full{folder_};
        for (const QString& a : args)
            full << (a == "@"          ? folder_
                     : a == "@missing" ? folder_ + "/missing"
                     : a == "@empty"   ? QString()
                                       : a);
        if (args == QStringList{"@missing"} || args == QStringList{"@empty"}) full.removeFirst();
        QCOMPARE(run(full), status);
        for (const QString& text : said)
            QVERIFY2(QString::fromUtf8(err_).contains(text.arg(folder_)), err_.constData());
        for (int s = 1; s <= 4; ++s) {
            const QString name = stored.value(s - 1);
            QCOMPARE(simUnit().slotPhoto(s),
                     name.isEmpty() ? QByteArray()
                                    : wireBytes(expected({folder_ + '/' + name + ".png"}, SlotFill::Fit)));
        }
    }

    // The record cannot be written (a folder stands at its name): the slots are stored, the run says why and
    // ends with 4.
    void stateNotWritten() {
        for (int i = 0; i < 5; ++i)
            write(QStringLiteral("%1.png").arg(i), photoOf(i, {800, 450}));
        QVERIFY(QDir().mkpath(photoFolderStatePath()));
        QCOMPARE(run({folder_}), 4);
        QVERIFY2(err_.contains("photo-folders.json"), err_.constData());
        QVERIFY(out_.startsWith("1 ") && out_.contains("\n4 "));
        QVERIFY(!simUnit().slotPhoto(4).isEmpty());
    }

    // The unit on another screen: nothing sent, nothing remembered.
    void wrongScreen() {
        for (int i = 0; i < 5; ++i)
            write(QStringLiteral("%1.png").arg(i), photoOf(i, {800, 450}));
        simUnit().setMode(ScreenMode::DataTransfer);
        QCOMPARE(run({folder_}), 1);
        QVERIFY(simUnit().slotPhoto(1).isEmpty());
        simUnit().setMode(ScreenMode::PhotoFrame);
        QCOMPARE(run({folder_}), 0);
        QCOMPARE(out_.left(2), QByteArray("1 "));
        QVERIFY(out_.contains("0.png"));
    }
};

QTEST_GUILESS_MAIN(TestPhotosVerb)
#include "tst_photosverb.moc"

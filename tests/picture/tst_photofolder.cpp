// Four slots from a folder (PhotoFolder.h, FolderSlots.h): the scan of headers, the choice and the state
// across runs, on folders of small photos the tests write, each with its own state folder.
#include "FolderSlots.h"
#include "PhotoFolder.h"
#include "PhotoHeader.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <set>

namespace {

QByteArray le16(quint16 v) {
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// An Exif block: IFD0 with the orientation and the Exif directory's pointer, that directory with
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS").
QByteArray exifBlock(int orientation, const QByteArray& taken) {
    QByteArray t("II*\0", 4);
    t += fixture::le32(8);
    t += le16(2); // IFD0 at 8: two entries
    t += le16(0x0112) + le16(3) + fixture::le32(1) + le16(quint16(orientation)) + le16(0);
    t += le16(0x8769) + le16(4) + fixture::le32(1) + fixture::le32(38); // the Exif directory at 38
    t += fixture::le32(0);
    t += le16(1); // Exif directory: one entry
    t += le16(0x9003) + le16(2) + fixture::le32(20) + fixture::le32(56);
    t += fixture::le32(0);
    t += taken.left(19) + '\0';
    return QByteArray("Exif\0\0", 6) + t;
}

// A JPEG of a flat colour with the Exif block right after SOI (as cameras write it).
QByteArray jpeg(QSize stored, QRgb colour, int orientation = 1, const QByteArray& taken = {}) {
    QImage img(stored, QImage::Format_RGB32);
    img.fill(colour);
    const QByteArray plain = fixture::encoded(img, "jpeg", 90);
    if (taken.isEmpty() && orientation == 1) return plain;
    const QByteArray exif = exifBlock(orientation, taken.isEmpty() ? "0000:00:00 00:00:00" : taken);
    return plain.left(2) + "\xFF\xE1" + char((exif.size() + 2) >> 8) + char((exif.size() + 2) & 0xFF) + exif +
           plain.mid(2);
}

QRgb colourOf(int i) {
    return qRgb(40 + 20 * i, 200 - 15 * i, 90 + 10 * i);
}

// A file of the folder: name, kind (L landscape, P portrait, X and Y the same cut short, T text), date taken.
struct Entry {
    QString name;
    char kind;
    QByteArray taken;
};

void writeFolder(const QString& folder, const QList<Entry>& entries) {
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const QString path = folder + '/' + e.name;
        QDir().mkpath(QFileInfo(path).path());
        QByteArray bytes;
        if (e.kind == 'L') bytes = jpeg({800, 450}, colourOf(i), 1, e.taken);
        if (e.kind == 'P') bytes = jpeg({660, 880}, colourOf(i), 1, e.taken);
        if (e.kind == 'X') bytes = jpeg({800, 450}, colourOf(i), 1, e.taken).left(700);
        if (e.kind == 'Y') bytes = jpeg({660, 880}, colourOf(i), 1, e.taken).left(700);
        if (e.kind == 'T') bytes = "not a photo\n";
        QVERIFY(fixture::save(path, bytes));
    }
}

} // namespace
Q_DECLARE_METATYPE(Entry)
namespace {

QStringList keysOf(const std::vector<PreparedSlot>& ready) {
    QStringList out;
    for (const PreparedSlot& s : ready) {
        QStringList names;
        for (const FolderPhoto& p : s.photos.photos)
            names << p.key;
        out << names.join('+');
    }
    return out;
}

// One run as `photos` makes it: choose, prepare four, remember what was stored and what was skipped.
struct Run {
    QStringList filled, skipped;
    QString warning;
};
Run runOnce(const QString& folder, FolderPick pick, SlotFill fill, quint32 seed = 1) {
    const FolderChoice c = chooseFromFolder(folder, pick, fill == SlotFill::Pair, seed);
    const PreparedFolderSlots p = prepareFolderSlots(c.order, fill, false, 4);
    QStringList stored, skipped;
    for (const PreparedSlot& s : p.ready)
        stored << s.photos.paths();
    Run r{keysOf(p.ready), {}, c.warning};
    for (const SkippedPhoto& s : p.skipped) {
        skipped << s.path;
        r.skipped << QDir(c.scan.folder).relativeFilePath(s.path);
    }
    QString error;
    if (!rememberShown(c.scan, stored, skipped, &error)) qWarning() << error;
    return r;
}

} // namespace

class TestPhotoFolder : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    QString folder_, state_;
    int n_ = 0;

private Q_SLOTS:
    void init() {
        // Each test its own folder and state, so rows never see another's state.
        ++n_;
        folder_ = tmp_.filePath(QStringLiteral("photos%1").arg(n_));
        state_ = tmp_.filePath(QStringLiteral("state%1").arg(n_));
        QVERIFY(QDir().mkpath(folder_));
        qputenv("XDG_STATE_HOME", state_.toLocal8Bit());
    }

    void statePath() {
        QCOMPARE(photoFolderStatePath(), state_ + "/kestrova/photo-folders.json");
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(photoFolderStatePath(), QDir::homePath() + "/.local/state/kestrova/photo-folders.json");
    }

    void header_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QDateTime>("taken");
        QImage wide(120, 80, QImage::Format_RGB32);
        wide.fill(Qt::red);
        const QDateTime t(QDate(2021, 5, 4), QTime(13, 14, 15));
        QTest::newRow("JPEG") << jpeg({120, 80}, 0) << QSize(120, 80) << QDateTime();
        QTest::newRow("JPEG with its date")
            << jpeg({120, 80}, 0, 1, "2021:05:04 13:14:15") << QSize(120, 80) << t;
        QTest::newRow("JPEG turned a quarter")
            << jpeg({120, 80}, 0, 6, "2021:05:04 13:14:15") << QSize(80, 120) << t;
        QTest::newRow("JPEG turned half") << jpeg({120, 80}, 0, 3) << QSize(120, 80) << QDateTime();
        QTest::newRow("JPEG date of a camera without clock")
            << jpeg({120, 80}, 0, 8, "0000:00:00 00:00:00") << QSize(80, 120) << QDateTime();
        QTest::newRow("PNG") << fixture::encoded(wide, "png") << QSize(120, 80) << QDateTime();
        QTest::newRow("BMP") << fixture::encoded(wide, "bmp") << QSize(120, 80) << QDateTime();
        QTest::newRow("WebP") << fixture::encoded(wide, "webp") << QSize(120, 80) << QDateTime();
        QTest::newRow("TIFF turned") << fixture::encoded(wide, "tiff", -1,
                                                         QImageIOHandler::TransformationRotate90)
                                     << QSize(80, 120) << QDateTime();
        QTest::newRow("HEIC turned") << fixture::heic(wide, 6) << QSize(80, 120) << QDateTime();
        QTest::newRow("text") << QByteArray("hello\n") << QSize() << QDateTime();
        QTest::newRow("GIF (not read as a photo)")
            << QByteArray("GIF89a\x78\x00\x50\x00\x00\x00\x00;", 14) << QSize() << QDateTime();
        QTest::newRow("JPEG without a frame header") << jpeg({120, 80}, 0).left(20) << QSize() << QDateTime();
    }
    void header() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QDateTime, taken);
        QVERIFY(!bytes.isEmpty());
        const QString path = folder_ + "/file";
        QVERIFY(fixture::save(path, bytes));
        const std::optional<PhotoHeader> h = readPhotoHeader(path);
        QCOMPARE(h.has_value(), size.isValid());
        if (!h) return;
        QCOMPARE(h->size, size);
        QCOMPARE(h->taken, taken);
    }

    // The scan: recursing, hidden entries and links left out, dates from EXIF else the file's time.
    void scan() {
        writeFolder(folder_, {{"b.jpg", 'L', "2020:01:02 03:04:05"},
                              {"sub/deeper/c.jpg", 'P', {}},
                              {"a.txt", 'T', {}},
                              {".hidden/d.jpg", 'L', {}},
                              {"photo-named.txt", 'L', {}}});
        QTemporaryDir outside;
        QVERIFY(fixture::save(outside.filePath("e.jpg"), jpeg({800, 450}, 0)));
        QVERIFY(QFile::link(outside.filePath("e.jpg"), folder_ + "/link-out.jpg"));
        QVERIFY(QFile::link(outside.path(), folder_ + "/dir-out"));
        QVERIFY(QFile::link(folder_ + "/b.jpg", folder_ + "/link-in.jpg"));
        const QDateTime mtime(QDate(2019, 7, 1), QTime(8, 0));
        QFile c(folder_ + "/sub/deeper/c.jpg");
        QVERIFY(c.open(QIODevice::ReadWrite) && c.setFileTime(mtime, QFileDevice::FileModificationTime));
        c.close();

        const FolderScan s = scanPhotoFolder(folder_);
        QVERIFY(s.error.isEmpty());
        QStringList keys;
        for (const FolderPhoto& p : s.photos)
            keys << p.key;
        QCOMPARE(keys, QStringList({"b.jpg", "photo-named.txt", "sub/deeper/c.jpg"}));
        QCOMPARE(s.photos[0].taken, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        QVERIFY(s.photos[0].takenFromExif);
        QCOMPARE(s.photos[2].taken, mtime);
        QVERIFY(!s.photos[2].takenFromExif);
        QVERIFY(s.photos[2].portrait() && !s.photos[0].portrait());

        QVERIFY(!scanPhotoFolder(folder_ + "/missing").error.isEmpty());
    }

    // The runs one after another on one folder and state: what each filled and skipped.
    void runs_data() {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("fill");
        QTest::addColumn<QList<QStringList>>("filled");  // per run
        QTest::addColumn<QList<QStringList>>("skipped"); // per run
        const int next = int(FolderPick::Next), newest = int(FolderPick::Newest);
        const int fit = int(SlotFill::Fit), pair = int(SlotFill::Pair);
        QTest::newRow("fewer than four, again each run")
            << QList<Entry>{{"a.jpg", 'L', {}}, {"b.jpg", 'L', {}}, {"c.jpg", 'L', {}}} << next << fit
            << QList<QStringList>{{"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}}
            << QList<QStringList>{{}, {}};
        QTest::newRow("all shown once, then round again")
            << QList<Entry>{{"a.jpg", 'L', {}}, {"b.jpg", 'L', {}}, {"c.jpg", 'L', {}},
                            {"d.jpg", 'L', {}}, {"e.jpg", 'L', {}}, {"f.jpg", 'L', {}}}
            << next << fit
            << QList<QStringList>{{"a.jpg", "b.jpg", "c.jpg", "d.jpg"},
                                  {"e.jpg", "f.jpg", "a.jpg", "b.jpg"},
                                  {"c.jpg", "d.jpg", "e.jpg", "f.jpg"},
                                  {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}}
            << QList<QStringList>{{}, {}, {}, {}};
        QTest::newRow("unreadable skipped, named, not tried again in the round")
            << QList<Entry>{{"a.jpg", 'L', {}}, {"b.jpg", 'X', {}}, {"c.jpg", 'L', {}}, {"d.jpg", 'L', {}},
                            {"e.jpg", 'L', {}}, {"f.jpg", 'L', {}}, {"g.txt", 'T', {}}}
            << next << fit
            << QList<QStringList>{{"a.jpg", "c.jpg", "d.jpg", "e.jpg"}, {"f.jpg", "a.jpg", "c.jpg", "d.jpg"}}
            << QList<QStringList>{{"b.jpg"}, {"b.jpg"}};
        QTest::newRow("newest by date taken")
            << QList<Entry>{{"a.jpg", 'L', "2020:01:01 00:00:00"},
                            {"b.jpg", 'L', "2023:01:01 00:00:00"},
                            {"c.jpg", 'L', "2021:01:01 00:00:00"},
                            {"d.jpg", 'L', "2024:01:01 00:00:00"},
                            {"e.jpg", 'L', "2019:01:01 00:00:00"}}
            << newest << fit
            << QList<QStringList>{{"d.jpg", "b.jpg", "c.jpg", "a.jpg"}, {"d.jpg", "b.jpg", "c.jpg", "a.jpg"}}
            << QList<QStringList>{{}, {}};
        QTest::newRow("pair: portraits nearest in date, landscapes alone")
            << QList<Entry>{{"l1.jpg", 'L', "2022:01:01 00:00:00"}, {"p1.jpg", 'P', "2020:01:01 10:00:00"},
                            {"p2.jpg", 'P', "2023:06:01 10:00:00"}, {"p3.jpg", 'P', "2020:01:03 10:00:00"},
                            {"p4.jpg", 'P', "2023:06:02 10:00:00"}, {"p5.jpg", 'P', "2019:01:01 00:00:00"}}
            << next << pair
            << QList<QStringList>{{"l1.jpg", "p1.jpg+p3.jpg", "p2.jpg+p4.jpg", "p5.jpg"},
                                  {"l1.jpg", "p1.jpg+p3.jpg", "p2.jpg+p4.jpg", "p5.jpg"}}
            << QList<QStringList>{{}, {}};
        QTest::newRow("pair: a partner that cannot be read leaves the other alone")
            << QList<Entry>{{"p1.jpg", 'P', "2020:01:01 10:00:00"},
                            {"p2.jpg", 'Y', "2020:01:01 11:00:00"},
                            {"p3.jpg", 'P', "2024:01:01 10:00:00"}}
            << next << pair << QList<QStringList>{{"p1.jpg", "p3.jpg"}} << QList<QStringList>{{"p2.jpg"}};
    }
    void runs() {
        QFETCH(QList<Entry>, entries);
        QFETCH(int, pick);
        QFETCH(int, fill);
        QFETCH(QList<QStringList>, filled);
        QFETCH(QList<QStringList>, skipped);
        writeFolder(folder_, entries);
        for (int i = 0; i < filled.size(); ++i) {
            const Run r = runOnce(folder_, FolderPick(pick), SlotFill(fill));
            QVERIFY2(r.warning.isEmpty(), qPrintable(r.warning));
            QCOMPARE(r.filled, filled[i]);
            QCOMPARE(r.skipped, skipped[i]);
        }
    }

    // The pictures are those the slot picture of each photo gives; a lone photo in pair mode is cropped.
    void picturesAsBuilt() {
        writeFolder(folder_, {{"a.jpg", 'L', {}}, {"p.jpg", 'P', {}}});
        const FolderChoice c = chooseFromFolder(folder_, FolderPick::Next, true, 1);
        const PreparedFolderSlots p = prepareFolderSlots(c.order, SlotFill::Pair, false, 4);
        QCOMPARE(p.ready.size(), size_t(2));
        for (const PreparedSlot& s : p.ready) {
            const LoadedPicture photo = loadPicture(s.photos.photos[0].path, PictureUse::Photo);
            SlotChoices choices;
            choices.fill = SlotFill::Crop;
            QCOMPARE(s.picture, buildSlotPicture(photo.image, choices, {}));
        }
    }

    void random() {
        QList<Entry> entries;
        for (int i = 0; i < 8; ++i)
            entries.append({QStringLiteral("%1.jpg").arg(i), 'L', {}});
        writeFolder(folder_, entries);
        const FolderScan scan = scanPhotoFolder(folder_);
        auto order = [&](quint32 seed) {
            QStringList keys;
            for (const SlotPhotos& s : orderSlots(scan, FolderPick::Random, false, {}, seed))
                keys << s.photos[0].key;
            return keys;
        };
        const QStringList first = order(7);
        QCOMPARE(order(7), first); // the seed decides the order
        QStringList sorted = first;
        sorted.sort();
        QCOMPARE(sorted,
                 QStringList({"0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"}));
        std::set<QStringList> orders;
        for (quint32 seed = 0; seed < 10; ++seed)
            orders.insert(order(seed));
        QVERIFY(orders.size() > 5); // not the same order whatever the seed
    }

    void damagedState_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"folders\": {\"");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedState() {
        QFETCH(QByteArray, content);
        writeFolder(folder_, {{"a.jpg", 'L', {}},
                              {"b.jpg", 'L', {}},
                              {"c.jpg", 'L', {}},
                              {"d.jpg", 'L', {}},
                              {"e.jpg", 'L', {}}});
        QVERIFY(QDir().mkpath(state_ + "/kestrova"));
        QFile f(photoFolderStatePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const Run r = runOnce(folder_, FolderPick::Next, SlotFill::Fit);
        QVERIFY(r.warning.contains(photoFolderStatePath()));
        QCOMPARE(r.filled, QStringList({"a.jpg", "b.jpg", "c.jpg", "d.jpg"})); // from the start
        const Run again = runOnce(folder_, FolderPick::Next, SlotFill::Fit);
        QVERIFY(again.warning.isEmpty()); // written anew
        QCOMPARE(again.filled.value(0), "e.jpg");
    }

    // A link planted at the state file is replaced, never written through (nor read).
    void plantedLink() {
        writeFolder(folder_, {{"a.jpg", 'L', {}},
                              {"b.jpg", 'L', {}},
                              {"c.jpg", 'L', {}},
                              {"d.jpg", 'L', {}},
                              {"e.jpg", 'L', {}}});
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("victim");
        QVERIFY(fixture::save(target, "owner's file\n"));
        QVERIFY(QDir().mkpath(state_ + "/kestrova"));
        QVERIFY(QFile::link(target, photoFolderStatePath()));
        const Run r = runOnce(folder_, FolderPick::Next, SlotFill::Fit);
        QVERIFY(!r.warning.isEmpty());
        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("owner's file\n"));
        QVERIFY(!QFileInfo(photoFolderStatePath()).isSymLink());
        QCOMPARE(runOnce(folder_, FolderPick::Next, SlotFill::Fit).filled.value(0), "e.jpg");
    }

    // Folders have states of their own in the one file.
    void twoFolders() {
        const QString other = tmp_.filePath(QStringLiteral("other%1").arg(n_));
        QVERIFY(QDir().mkpath(other));
        const QList<Entry> five{{"a.jpg", 'L', {}},
                                {"b.jpg", 'L', {}},
                                {"c.jpg", 'L', {}},
                                {"d.jpg", 'L', {}},
                                {"e.jpg", 'L', {}}};
        writeFolder(folder_, five);
        writeFolder(other, five);
        QCOMPARE(runOnce(folder_, FolderPick::Next, SlotFill::Fit).filled.value(0), "a.jpg");
        QCOMPARE(runOnce(other, FolderPick::Next, SlotFill::Fit).filled.value(0), "a.jpg");
        QCOMPARE(runOnce(folder_, FolderPick::Next, SlotFill::Fit).filled.value(0), "e.jpg");
    }
};

QTEST_GUILESS_MAIN(TestPhotoFolder)
#include "tst_photofolder.moc"

// The date on the photo: which date (the Exif date taken, else the file's time, said so), the text written,
// and the pixels: light letters enclosed by a dark outline in the bottom right corner, nothing else touched,
// drawn before the dither.
#include "PhotoCaption.h"
#include "PhotoLoader.h"
#include "PictureFixtures.h"
#include "SlotPicture.h"
#include "UnitColours.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

namespace {

const QDateTime kFileTime(QDate(2019, 11, 2), QTime(8, 30));

int lightness(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

} // namespace

class TestPhotoCaption : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // A 700 x 400 photo file of `bytes`, its modification time set to kFileTime.
    QString photoFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        f.close();
        if (!f.open(QIODevice::ReadWrite) || !f.setFileTime(kFileTime, QFileDevice::FileModificationTime))
            return {};
        return path;
    }

private Q_SLOTS:
    void dateTaken_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("exif"); // the TIFF structure in the file; none when empty
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("fromFile");
        const QByteArray taken = fixture::exifTiffWithDate("2024:05:03 14:07:59");
        QTest::newRow("JPEG, date taken") << "jpg" << taken << QDate(2024, 5, 3) << false;
        QTest::newRow("PNG eXIf, date taken") << "png" << taken << QDate(2024, 5, 3) << false;
        QTest::newRow("HEIC, date taken") << "heic" << taken << QDate(2024, 5, 3) << false;
        QTest::newRow("HEIC without Exif") << "heic" << QByteArray() << kFileTime.date() << true;
        QTest::newRow("JPEG without Exif") << "jpg" << QByteArray() << kFileTime.date() << true;
        QTest::newRow("PNG without eXIf") << "png" << QByteArray() << kFileTime.date() << true;
        QTest::newRow("a camera without a set clock")
            << "jpg" << fixture::exifTiffWithDate("0000:00:00 00:00:00") << kFileTime.date() << true;
        QTest::newRow("blanks for a date")
            << "jpg" << fixture::exifTiffWithDate("                   ") << kFileTime.date() << true;
        QTest::newRow("the date in IFD0, not in the Exif directory")
            << "jpg" << fixture::exifTiffWithDate("2024:05:03 14:07:59", 0, true) << kFileTime.date() << true;
        QTest::newRow("the Exif directory's offset past the end")
            << "jpg" << fixture::exifTiffWithDate("2024:05:03 14:07:59", 4000) << kFileTime.date() << true;
        QTest::newRow("the Exif directory's offset on IFD0 itself")
            << "jpg" << fixture::exifTiffWithDate("2024:05:03 14:07:59", 8) << kFileTime.date() << true;
    }
    void dateTaken() {
        QFETCH(QString, format);
        QFETCH(QByteArray, exif);
        QFETCH(QDate, date);
        QFETCH(bool, fromFile);
        QImage image(700, 400, QImage::Format_RGB32);
        image.fill(qRgb(90, 120, 160));
        QByteArray bytes = format == "heic" ? fixture::heic(image, 1, exif)
                                            : fixture::encoded(image, format == "jpg" ? "JPEG" : "PNG", 95);
        if (!exif.isEmpty() && format != "heic") {
            if (format == "jpg") {
                bytes = fixture::jpegWithExif(bytes, exif);
            } else {
                const qsizetype idat = bytes.indexOf("IDAT") - 4;
                bytes = bytes.left(idat) + fixture::pngChunk("eXIf", exif) + bytes.mid(idat);
            }
        }
        const QString path = photoFile(QStringLiteral("photo.") + format, bytes);
        QVERIFY(!path.isEmpty());
        const LoadedPicture loaded = loadPicture(path, PictureUse::Photo);
        QVERIFY2(loaded.ok(), qPrintable(loaded.error));
        const CaptionDate caption = captionDateOf(loaded, path);
        QCOMPARE(caption.date, date);
        QCOMPARE(caption.fromFile, fromFile);
        if (!fromFile) QCOMPARE(loaded.taken, QDateTime(QDate(2024, 5, 3), QTime(14, 7, 59)));
    }

    void text() {
        QCOMPARE(captionText(QDate(2024, 5, 3)), QStringLiteral("2024年5月3日"));
        QCOMPARE(captionText(QDate(1999, 12, 31)), QStringLiteral("1999年12月31日"));
    }

    void pixels_data() {
        QTest::addColumn<QRgb>("background");
        QTest::newRow("white") << qRgb(255, 255, 255);
        QTest::newRow("light sky") << qRgb(200, 225, 250);
        QTest::newRow("middle grey") << qRgb(128, 128, 128);
        QTest::newRow("black") << qRgb(0, 0, 0);
    }
    void pixels() {
        QFETCH(QRgb, background);
        const QString text = captionText(QDate(2024, 5, 3));
        QImage photo(1280, 720, QImage::Format_RGB32);
        photo.fill(background);
        SlotChoices choices;
        choices.caption = text;
        const QImage slot = buildSlotPicture(photo, choices);
        QCOMPARE(slot.size(), QSize(640, 360));

        const QRect box = captionRect(text);
        // In the bottom right corner, clear of the edges, and large enough to read.
        QVERIFY2(box.right() < 640 && box.bottom() < 360 && box.left() > 400 && box.top() > 300,
                 qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())));
        QVERIFY(box.height() >= 20);
        // Nothing outside the box changed; inside, something did.
        bool changed = false;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool differs = slot.pixel(x, y) != background;
                if (!box.contains(x, y))
                    QVERIFY2(!differs, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                changed = changed || differs;
            }
        QVERIFY(changed);

        // The outline encloses the letters: flooding the box from its border over every pixel that is not
        // dark reaches none of the light letter pixels, whatever the background.
        const int w = box.width(), h = box.height();
        const auto at = [&](int x, int y) { return slot.pixel(box.x() + x, box.y() + y); };
        std::vector<char> reached(size_t(w * h), 0);
        std::vector<QPoint> todo;
        for (int x = 0; x < w; ++x)
            todo.insert(todo.end(), {QPoint(x, 0), QPoint(x, h - 1)});
        for (int y = 0; y < h; ++y)
            todo.insert(todo.end(), {QPoint(0, y), QPoint(w - 1, y)});
        while (!todo.empty()) {
            const QPoint p = todo.back();
            todo.pop_back();
            if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) continue;
            char& r = reached[size_t(p.y() * w + p.x())];
            if (r || lightness(at(p.x(), p.y())) < 0x60) continue;
            r = 1;
            todo.insert(todo.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
        }
        int letters = 0, dark = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int l = lightness(at(x, y));
                if (l < 0x30) ++dark;
                if (l >= 0xE8 && !reached[size_t(y * w + x)]) ++letters;
            }
        QVERIFY2(letters >= 150, qPrintable(QString::number(letters)));
        QVERIFY2(dark >= 150, qPrintable(QString::number(dark)));
        // Outside the outline nothing is lighter than the background: what is reached from the border is the
        // background or the outline's soft outer edge, never a letter.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (reached[size_t(y * w + x)])
                    QVERIFY2(lightness(at(x, y)) <= lightness(background),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }

    // The caption is part of the picture before the dither, so the dithered picture is the dither of the
    // captioned one; without a caption nothing is drawn.
    void beforeTheDither() {
        QImage photo(960, 540, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x / 4, y / 3, 90));
        SlotChoices choices;
        choices.caption = captionText(QDate(2024, 5, 3));
        const QImage captioned = buildSlotPicture(photo, choices);
        choices.dither = true;
        QCOMPARE(buildSlotPicture(photo, choices), ditherToUnitColours(captioned));
        QCOMPARE(buildSlotPicture(photo, SlotChoices{}), FitPicture(photo));
        QVERIFY(captioned != FitPicture(photo));
    }
};

QTEST_MAIN(TestPhotoCaption)
#include "tst_photocaption.moc"

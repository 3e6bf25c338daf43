// The format table against what must agree with it: the files that stay static (the desktop entry, the manual
// pages, the setup and fuzz scripts) and what is made from it (the dialog filter, the refusal texts, Qt's
// readers).
#include "ImageFormat.h"
#include "PhotoLoader.h"
#include "SourceFiles.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestFormatTable : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The desktop entry and the manual pages are made from the table at build time: each list stands in its
    // template as a placeholder, at the one place the file lists the formats, and the generator writes the
    // table's list there.
    void generatedLists_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("opening"); // how the list starts in the file
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("list");
        QTest::newRow("desktop MimeType") << "io.kestrova.kestrova.desktop"
                                          << "\nMimeType="
                                          << "@PHOTO_MIME_TYPES@" << photoMimeTypes();
        QTest::newRow("kestrova photos") << "kestrova.1"
                                         << "Open a photo ("
                                         << "@PHOTO_FORMATS@" << photoFormatsForManual();
        QTest::newRow("kestrova-cli photos") << "kestrova-cli.1"
                                             << "Downloads the photo ("
                                             << "@PHOTO_FORMATS@" << photoFormatsForManual();
        QTest::newRow("kestrova-cli refused") << "kestrova-cli.1"
                                              << "does not read\n("
                                              << "@REFUSED_FORMATS@" << refusedFormatsForManual();
    }
    void generatedLists() {
        QFETCH(QString, file);
        QFETCH(QString, opening);
        QFETCH(QString, placeholder);
        QFETCH(QString, list);
        const QString source = sourceFileText(QStringLiteral("packaging/") + file + QStringLiteral(".in"));
        QCOMPARE(source.count(opening + placeholder), 1);
        QVERIFY(!source.contains(QStringLiteral("(JPEG, ")) &&
                !source.contains(QStringLiteral("image/jpeg")));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath(file);
        QProcess lists;
        lists.start(QStringLiteral(KESTROVA_DOC_LISTS),
                    {QStringLiteral(KESTROVA_SOURCE_DIR "/packaging/") + file + QStringLiteral(".in"), out});
        QVERIFY(lists.waitForFinished(30000));
        QCOMPARE(lists.exitCode(), 0);
        QFile made(out);
        QVERIFY(made.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(made.readAll());
        const qsizetype at = text.indexOf(opening + list);
        QVERIFY2(at >= 0, qPrintable(list));
        // The list ends there, and no placeholder is left.
        QVERIFY(QStringLiteral(");\n").contains(text.mid(at + opening.size() + list.size(), 1)));
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("@[A-Z_]+( [a-z-]+)?@"))));
    }

    // A placeholder the generator does not know fails the build instead of shipping in a file.
    void unknownPlaceholder() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile in(dir.filePath(QStringLiteral("page.in")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("Formats: @PHOTO_FORMATS@, @PHOTO_FORMAT@\n");
        in.close();
        QProcess lists;
        lists.start(QStringLiteral(KESTROVA_DOC_LISTS),
                    {in.fileName(), dir.filePath(QStringLiteral("page"))});
        QVERIFY(lists.waitForFinished(30000));
        QCOMPARE(lists.exitCode(), 1);
        QVERIFY(lists.readAllStandardError().contains("@PHOTO_FORMAT@"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("page"))));
    }

    // The packages the formats need are those the setup script installs (CI has nothing else).
    void setupPackages() {
        const QString setup = sourceFileText(QStringLiteral("scripts/setup.sh"));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("PACKAGES=\\(([^)]*)\\)")).match(setup);
        QVERIFY(m.hasMatch());
        const QStringList installed = m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")));
        for (const ImageFormatInfo& f : imageFormatTable())
            for (const QString& package : f.packages)
                QVERIFY2(installed.contains(package), qPrintable(package));
    }

    // Every photo decoder has its fuzz target (fuzz/CMakeLists.txt builds and scripts/fuzz.sh runs every
    // fuzz/fuzz_*.cpp) and a seed in scripts/fuzz.sh.
    void fuzzTargets() {
        const QString script = sourceFileText(QStringLiteral("scripts/fuzz.sh"));
        for (ImageFormat format : photoFormats()) {
            const QString target = QString::fromLatin1(imageFormatInfo(format).fuzzTarget);
            QVERIFY2(!target.isEmpty(), qPrintable(imageFormatName(format)));
            QVERIFY2(
                QFile::exists(QStringLiteral(KESTROVA_SOURCE_DIR "/fuzz/") + target + QStringLiteral(".cpp")),
                qPrintable(target));
            QVERIFY2(script.contains(QStringLiteral("$seeds/%1").arg(target)), qPrintable(target));
        }
    }

    // fuzz_qtformats reads its first byte as an index into the table's Qt photo formats: each seed that
    // scripts/fuzz.sh makes for it ("picture SELECTOR NAME FORMAT") reaches the format it was written in.
    void fuzzSeedSelectors() {
        const std::vector<ImageFormat> formats = photoFormatsDecodedBy(PictureDecoder::QtPhoto);
        QVERIFY(!formats.empty() && formats.size() <= 3); // two bits of the selector pick the format
        const QString script = sourceFileText(QStringLiteral("scripts/fuzz.sh"));
        static const QRegularExpression seed(QStringLiteral("^picture ([0-9a-f]{2}) (\\S+) ([A-Z]+)"),
                                             QRegularExpression::MultilineOption);
        int seeds = 0;
        QSet<ImageFormat> reached;
        for (const QRegularExpressionMatch& m : seed.globalMatch(script)) {
            const int selector = m.captured(1).toInt(nullptr, 16);
            const ImageFormat format = formats[size_t((selector & 3) % int(formats.size()))];
            QVERIFY2(m.captured(3).startsWith(imageFormatName(format).toUpper()), qPrintable(m.captured(2)));
            reached.insert(format);
            ++seeds;
        }
        QVERIFY(seeds > 0);
        QCOMPARE(reached.size(), qsizetype(formats.size())); // every format has a seed
    }

    // Each photo format opens in the dialog under its label, in both cases of each extension, and in the
    // first filter ("every photo"); the last filter takes every file, since the content decides.
    void dialogFilter() {
        const QStringList filters = photoDialogFilter().split('|');
        QCOMPARE(filters.size() % 2, 0);
        QVERIFY(filters.first().startsWith(QStringLiteral("画像ファイル (")));
        QCOMPARE(filters.mid(filters.size() - 2), (QStringList{"すべてのファイル (*)", "*"}));
        const QStringList all = filters[1].split(';');
        const std::vector<ImageFormat> photos = photoFormats();
        QCOMPARE(filters.size(), 2 * (int(photos.size()) + 2));
        for (size_t i = 0; i < photos.size(); ++i) {
            const ImageFormatInfo& f = imageFormatInfo(photos[i]);
            QVERIFY(f.dialogLabel && !f.extensions.isEmpty() && !f.mimeTypes.isEmpty());
            const QStringList patterns = filters[2 * i + 3].split(';');
            QVERIFY(filters[2 * i + 2].startsWith(QString::fromUtf8(f.dialogLabel) + " ("));
            for (const QString& e : f.extensions) {
                QCOMPARE(e, e.toLower());
                for (const QString& p : {"*." + e, "*." + e.toUpper()}) {
                    QVERIFY2(patterns.contains(p), qPrintable(p));
                    QVERIFY2(all.contains(p), qPrintable(p));
                }
            }
        }
        // As the dialog has shown it so far.
        QVERIFY(photoDialogFilter().startsWith(
            QStringLiteral("画像ファイル (*.jpg *.JPG *.jpeg *.JPEG *.jpe *.JPE *.jfif *.JFIF *.bmp *.BMP")));
    }

    // A Qt reader the table names is one this Qt has (qt6-image-formats-plugins brings WebP and TIFF).
    void qtPlugins() {
        const QList<QByteArray> readers = QImageReader::supportedImageFormats();
        for (const ImageFormatInfo& f : imageFormatTable()) {
            const bool byQt = f.photo == PictureDecoder::QtPhoto || f.part == PictureDecoder::QtPart;
            QCOMPARE(f.qtPlugin != nullptr,
                     byQt || f.format == ImageFormat::Jpeg || f.format == ImageFormat::Bmp);
            if (byQt && f.format != ImageFormat::Gif && f.format != ImageFormat::Ico)
                QVERIFY2(readers.contains(f.qtPlugin), f.qtPlugin);
        }
    }

    // A recognised format not read as a photo is refused naming it and the formats that are read, which are
    // listed as the table has them; a file of no known format lists them too.
    void refusalTexts_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        const QString names = photoFormatNames();
        QTest::newRow("GIF")
            << QByteArray("GIF89a\x01\0\x01\0\0\0\0", 13)
            << QStringLiteral("GIF 形式の画像には対応していません (%1 を選んでください)").arg(names);
        QTest::newRow("PSD")
            << QByteArray("8BPS\0\x01", 6)
            << QStringLiteral("PSD 形式の画像には対応していません (%1 を選んでください)").arg(names);
        QTest::newRow("unknown")
            << QByteArray("hello")
            << QStringLiteral("画像の形式が分かりません (%1 のどれでもありません)").arg(names);
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral(
                                      "画像の形式が分かりません (%1 のどれでもありません。空のファイルです)")
                                      .arg(names);
    }
    void refusalTexts() {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QCOMPARE(photoFormatNames(), QStringLiteral("JPEG、BMP、PNG、WebP、TIFF、HEIF"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const LoadedPicture p = loadPicture(path, PictureUse::Photo);
        QVERIFY(!p.ok());
        QVERIFY2(p.error.endsWith(why), qPrintable(p.error));
    }

    // Every row can be sniffed and is the row its format finds.
    void everyRowSniffs() {
        for (const ImageFormatInfo& f : imageFormatTable()) {
            QVERIFY(f.sniff);
            QVERIFY(!f.sniff(QByteArray()));
            QCOMPARE(imageFormatName(f.format), QString::fromUtf8(f.name));
            QCOMPARE(&imageFormatInfo(f.format), &f);
        }
    }
};

QTEST_GUILESS_MAIN(TestFormatTable)
#include "tst_formattable.moc"

// File names that are not UTF-8: every byte string comes back whole from the text it is kept in, valid
// UTF-8 is left as it is, and messages show the kept bytes readably.
#include "FileNames.h"

#include <QRandomGenerator>
#include <QTest>

class TestFileNames : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("readable");
        QTest::newRow("ASCII") << QByteArray("photo.jpg") << QStringLiteral("photo.jpg");
        QTest::newRow("Japanese") << QStringLiteral("写真.jpg").toUtf8() << QStringLiteral("写真.jpg");
        QTest::newRow("Latin-1 é") << QByteArray("caf\xE9.jpg") << QStringLiteral("caf\\xE9.jpg");
        QTest::newRow("a lone 0xFF") << QByteArray("ph\xFFto.bmp") << QStringLiteral("ph\\xFFto.bmp");
        // CA 90 happens to be valid UTF-8 (U+0290): only what is not stays bytes.
        QTest::newRow("CP932 写真") << QByteArray("\x8E\xCA\x90\x5E.jpg")
                                    << QStringLiteral("\\x8E") + QChar(0x0290) + QStringLiteral("^.jpg");
        QTest::newRow("cut UTF-8 at the end") << QByteArray("a\xE5\x86") << QStringLiteral("a\\xE5\\x86");
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << QStringLiteral("a\\xC0\\xAF");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << QStringLiteral("\\xED\\xB2\\x80");
        // U+10080: its low surrogate is U+DC80, which alone would stand for a kept byte.
        QTest::newRow("U+10080") << QByteArray("\xF0\x90\x82\x80") << QString::fromUcs4(U"\U00010080");
    }
    void roundTrip() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, readable);
        const QString name = fileNameFromNative(bytes);
        QCOMPARE(nativeFileName(name), bytes);
        QCOMPARE(readableFileName(name), readable);
        if (!QStringView(readable).contains(u"\\x")) QCOMPARE(name, QString::fromUtf8(bytes));
    }

    void anyBytesComeBack() {
        QRandomGenerator rng(5);
        for (int i = 0; i < 2000; ++i) {
            QByteArray b(int(rng.bounded(1, 12)), '\0');
            for (char& c : b)
                c = char(rng.bounded(1, 256));
            QCOMPARE(nativeFileName(fileNameFromNative(b)), b);
        }
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"

// Both screen captures end to end: files, names, progress texts, failures, and the file in real readers.
#include "Flags.h"
#include "JobGate.h"
#include "MainCapture.h"
#include "MemoLines.h"
#include "RecordingDialogs.h"
#include "ScreenCapture.h"
#include "ToolRig.h"
#include "ToolUi.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A screen with a red top-left pixel, a green top-right one, a blue bottom-left one and a pattern elsewhere,
// in the unit's packing (blue on top, low byte first).
QByteArray testScreen() {
    QByteArray s(proto::ScreenBytes, '\0');
    for (int k = 0; k < s.size(); ++k)
        s[k] = char((k * 5 + k / 1280) & 0xFF);
    auto pixel = [&s](int x, int y, quint16 word) {
        s[(y * 640 + x) * 2] = char(word & 0xFF);
        s[(y * 640 + x) * 2 + 1] = char(word >> 8);
    };
    pixel(0, 0, 0x001F);
    pixel(639, 0, 0x07E0);
    pixel(0, 479, 0xF800);
    return s;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList bitmaps() {
    return QDir().entryList({"*.bmp"}, QDir::Files, QDir::Name);
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    std::unique_ptr<QTemporaryDir> dir;
    QString oldDir;
    RecordingDialogs boxes;

    Ui::TfrmtoolMain& tui() { return *rig->tool().ui; }

    void writeHeader() {
        QFile f("head.hex");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(captureHeader());
    }

    void checkCaptureFile(const QString& name) {
        const QByteArray bytes = readAll(name);
        QCOMPARE(bytes.size(), 614466);
        QCOMPARE(bytes.left(66), captureHeader());
        QCOMPARE(bytes.at(613186), rig->unit->screen.at(0));
        QCOMPARE(bytes.at(66), rig->unit->screen.at(613120));
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 150;
        dir = std::make_unique<QTemporaryDir>();
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir->path()); // captures are written to the current folder
        writeHeader();
        rig = std::make_unique<ToolRig>();
        rig->unit->screen = testScreen();
        boxes.clear();
        boxes.onBox = nullptr;
    }
    void cleanup() {
        rig.reset();
        QDir::setCurrent(oldDir);
        dir.reset();
    }

    void toolCapturesAreNumbered() {
        rig->tool().CaptureNumber = 5;
        tui().btnCapClrNum->click();
        QStringList shownNumbers, memoTexts;
        bool controlsOff = true;
        rig->unit->onScreenRequest = [&] {
            shownNumbers << tui().txtCapNum->text();
            controlsOff = controlsOff && !tui().btnSetLine->isEnabled() && !tui().btnPicCap->isEnabled();
        };
        connect(tui().Memo2, &QPlainTextEdit::textChanged, this, [&] {
            const QString t = tui().Memo2->toPlainText();
            if (!t.isEmpty() && (memoTexts.isEmpty() || memoTexts.last() != t)) memoTexts << t;
        });
        tui().btnPicCap->click();
        QCOMPARE(memoTexts, (QStringList{"10 パーセント完了", "20 パーセント完了", "30 パーセント完了",
                                         "40 パーセント完了", "50 パーセント完了", "61 パーセント完了",
                                         "71 パーセント完了", "81 パーセント完了", "91 パーセント完了",
                                         "100.0 パーセント完了", "Fin"}));
        tui().btnPicCap->click();
        QCOMPARE(shownNumbers, (QStringList{"0000", "0001"}));
        QVERIFY(controlsOff); // no other command while the screen comes in
        QVERIFY(tui().btnSetLine->isEnabled());
        QCOMPARE(rig->tool().CaptureNumber, 2);
        QCOMPARE(bitmaps(), (QStringList{"0000.bmp", "0001.bmp"}));
        checkCaptureFile("0000.bmp");
        checkCaptureFile("0001.bmp");
        QCOMPARE(tui().Memo2->toPlainText(), QStringLiteral("Fin"));
        QVERIFY(boxes.boxes.isEmpty());
    }

    void toolCaptureFailures_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unit falls silent") << 0 << "届きません";
        QTest::newRow("head.hex missing") << 1 << "head.hex";
        QTest::newRow("USB failure") << 2 << "USB通信にエラー";
    }
    void toolCaptureFailures() {
        QFETCH(int, fault);
        QFETCH(QString, logged);
        if (fault == 0) rig->unit->stallAfterPieces = 10;
        if (fault == 1) {
            QVERIFY(QFile::remove("head.hex"));
            QVERIFY(
                QDir().mkdir("head.hex")); // there, but no file to read (also where the data folder has one)
        }
        if (fault == 2) rig->unit->failWrite = true;
        tui().btnPicCap->click();
        QVERIFY2(memoLines(tui().Memo2).last().contains(logged), qPrintable(tui().Memo2->toPlainText()));
        QCOMPARE(rig->tool().CaptureNumber, 1);
        QVERIFY(bitmaps().isEmpty()); // no empty or partial file
        QCOMPARE(QDir().entryList(QDir::Files), fault == 1 ? QStringList() : QStringList{"head.hex"});
        QVERIFY(boxes.boxes.isEmpty());
        if (fault == 1) QVERIFY(rig->unit->writes().isEmpty()); // nothing asked of the unit
        QVERIFY(tui().btnPicCap->isEnabled());
    }

    void mainCapture() {
        QStringList titles;
        connect(frmMain, &QWidget::windowTitleChanged, this, [&](const QString& t) {
            if (titles.isEmpty() || titles.last() != t) titles << t;
        });
        bool toolOff = false;
        rig->unit->onScreenRequest = [&] { toolOff = !tui().btnSetLine->isEnabled(); };
        QString titleAtBox;
        boxes.onBox = [&](const RecordedBox&) { titleAtBox = frmMain->windowTitle(); };
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        spdBtnCapClick(*frmMain);
        const QDateTime after = QDateTime::currentDateTime();

        const QStringList files = bitmaps();
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression("^\\d{14}\\.bmp$").match(files[0]).hasMatch());
        const QDateTime stamp = QDateTime::fromString(files[0].left(14), "yyyyMMddHHmmss");
        QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
        checkCaptureFile(files[0]);

        QCOMPARE(titles.mid(titles.indexOf("10 %完了"), 9),
                 (QStringList{"10 %完了", "20 %完了", "30 %完了", "40 %完了", "50 %完了", "61 %完了",
                              "71 %完了", "81 %完了", "91 %完了"}));
        QCOMPARE(titleAtBox, QStringLiteral("100 パーセント完了"));
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Kestrova"));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Kestrova"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("キャプチャ完了しました"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Information);
        QVERIFY(toolOff); // the tool window sends nothing meanwhile
        QVERIFY(tui().btnSetLine->isEnabled());
        QVERIFY(frmMain->ui->spdBtnCap->isEnabled());
        QVERIFY(!frmMain->ui->spdBtnStop->isEnabled());
        QVERIFY(frmMain->ui->spdBtnOpen->isEnabled()); // idle again
    }

    void mainCaptureFailures_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("unit falls silent") << 0;
        QTest::newRow("head.hex missing") << 1;
        QTest::newRow("Q cannot be sent") << 2;
    }
    void mainCaptureFailures() {
        QFETCH(int, fault);
        if (fault == 0) rig->unit->stallAfterPieces = 10;
        if (fault == 1) {
            QVERIFY(QFile::remove("head.hex"));
            QVERIFY(QDir().mkdir("head.hex"));
        }
        if (fault == 2) rig->unit->failWrite = true;
        spdBtnCapClick(*frmMain);
        QVERIFY(bitmaps().isEmpty());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Kestrova"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        if (fault == 1) {
            QVERIFY(boxes.boxes[0].text.contains("head.hex"));
            QVERIFY(rig->unit->writes().isEmpty());
            QVERIFY(frmMain->ui->spdBtnCap->isEnabled());
            QCOMPARE(int(frmMain->Online), 1);
        } else {
            QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("USB通信にエラーが発生しました")));
            QCOMPARE(int(frmMain->Online), 0);
        }
        QVERIFY(!JobGate::instance().busy());
    }

    void mainCaptureFileName() {
        QCOMPARE(captureFileName(QDateTime(QDate(2024, 1, 31), QTime(9, 5, 7))),
                 QStringLiteral("20240131090507.bmp"));
        QCOMPARE(captureFileName(QDateTime(QDate(1999, 12, 3), QTime(23, 59, 0))),
                 QStringLiteral("19991203235900.bmp"));
    }

    void captureOpensInImageReaders() {
        tui().btnPicCap->click();
        const QImage image("0000.bmp");
        QCOMPARE(image.size(), QSize(640, 480));
        // Qt widens five bits by a shift: full intensity reads as 248 (252 for six-bit green).
        QCOMPARE(image.pixelColor(0, 0), QColor(248, 0, 0));
        QCOMPARE(image.pixelColor(639, 0), QColor(0, 252, 0));
        QCOMPARE(image.pixelColor(0, 479), QColor(0, 0, 248));

        const QString identify = QStandardPaths::findExecutable("identify");
        const QString convert = QStandardPaths::findExecutable("convert");
        if (identify.isEmpty() || convert.isEmpty()) QSKIP("ImageMagick is not installed");
        QProcess p;
        p.start(identify, {"-format", "%m %w %h", "0000.bmp"});
        QVERIFY(p.waitForFinished(20000));
        const QString format = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        QVERIFY2(QRegularExpression("^BMP\\d? 640 480$").match(format).hasMatch(), qPrintable(format));
        auto colourAt = [&](int x, int y) {
            QProcess c;
            c.start(convert,
                    {"0000.bmp", "-crop", QString("1x1+%1+%2").arg(x).arg(y), "-depth", "8", "txt:-"});
            c.waitForFinished(20000);
            const QString out = QString::fromLatin1(c.readAllStandardOutput());
            const QRegularExpressionMatch m = QRegularExpression("#([0-9A-F]{6})").match(out);
            return m.hasMatch() ? m.captured(1) : out;
        };
        QCOMPARE(colourAt(0, 0), QStringLiteral("FF0000"));
        QCOMPARE(colourAt(639, 0), QStringLiteral("00FF00"));
        QCOMPARE(colourAt(0, 479), QStringLiteral("0000FF"));
    }
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"

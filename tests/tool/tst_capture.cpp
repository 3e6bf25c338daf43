// Both screen captures against the virtual unit: files, names, progress texts, failures, and the file in real
// readers showing what was drawn from the tool window, in its colours.
#include "DataFiles.h"
#include "Flags.h"
#include "JobGate.h"
#include "MainCapture.h"
#include "MainWindowTesting.h"
#include "MemoLines.h"
#include "RecordingDialogs.h"
#include "ScreenCapture.h"
#include "SharedFlags.h"
#include "ToolRig.h"
#include "ToolWindowTesting.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList bitmaps() {
    return QDir().entryList({"*.bmp"}, QDir::Files, QDir::Name);
}

void pick(QComboBox* list, int value) {
    const int i = list->findText(QString::number(value));
    QVERIFY2(i >= 0, qPrintable(list->objectName()));
    list->setCurrentIndex(i);
}

// The largest difference of a channel between two colours.
int distance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

class TestCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRig> rig;
    std::unique_ptr<QTemporaryDir> dir;
    QString oldDir;
    RecordingDialogs boxes;

    ToolWindowTesting toolControls() const { return rig->tool().testing(); }
    static VirtualUnit& unit() { return simUnit(); }

    // The file holds the shipped header and the unit's screen, bottom row first.
    void checkCaptureFile(const QString& name) {
        const QByteArray bytes = readAll(name);
        QCOMPARE(bytes.size(), 614466);
        QCOMPARE(bytes.left(66), readAll(dataFilePath("head.hex")).left(66));
        const QByteArray screen = unit().screenBytes();
        QCOMPARE(bytes.at(613186), screen.at(0));
        QCOMPARE(bytes.at(66), screen.at(613120));
        for (int row = 0; row < 480; ++row)
            QCOMPARE(bytes.mid(66 + row * 1280, 1280), screen.mid((479 - row) * 1280, 1280));
    }

    // Something on every part of the screen: a few commands from the tool window.
    void drawScene() {
        const ToolWindowTesting u = toolControls();
        pick(u.textPlace().x, 32);
        pick(u.textPlace().y, 48);
        TfrmtoolMain::setSwatch(u.textColour(), QColor(255, 255, 0));
        TfrmtoolMain::setSwatch(u.textBackground(), QColor(0, 0, 128));
        u.textButton()->click();
        u.line().x1->setCurrentIndex(20);
        u.line().y1->setCurrentIndex(400);
        u.line().x2->setCurrentIndex(620);
        u.line().y2->setCurrentIndex(400);
        TfrmtoolMain::setSwatch(u.line().colour, QColor(255, 0, 0));
        u.lineButton()->click();
        u.rectangle().x1->setCurrentIndex(60);
        u.rectangle().y1->setCurrentIndex(120);
        u.rectangle().x2->setCurrentIndex(300);
        u.rectangle().y2->setCurrentIndex(360);
        TfrmtoolMain::setSwatch(u.rectangle().colour, QColor(0, 255, 0));
        u.filled()->setChecked(true);
        u.rectangleButton()->click();
        u.ellipse().x1->setCurrentIndex(460);
        u.ellipse().y1->setCurrentIndex(240);
        u.ellipse().x2->setCurrentIndex(120);
        u.ellipse().y2->setCurrentIndex(80);
        TfrmtoolMain::setSwatch(u.ellipse().colour, QColor(0, 255, 255));
        u.ellipseButton()->click();
        QCOMPARE(memoLines(u.replyLog()), QStringList({"OK", "OK", "OK", "OK"}));
    }

private Q_SLOTS:
    void init() {
        resetSharedFlags();
        linkSettings().replyTimeoutMs = 300;
        dir = std::make_unique<QTemporaryDir>();
        oldDir = QDir::currentPath();
        QDir::setCurrent(dir->path()); // captures are written to the current folder
        rig = std::make_unique<ToolRig>(ToolRig::Virtual);
        QCOMPARE(int(frmMain->Online), 1);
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
        toolControls().clearCaptureNumberButton()->click();
        QStringList shownNumbers, memoTexts;
        bool controlsOff = true;
        QObject watch; // the watchers end with this test
        connect(toolControls().jobLog(), &QPlainTextEdit::textChanged, &watch, [&] {
            const QString t = toolControls().jobLog()->toPlainText();
            if (t.isEmpty() || (!memoTexts.isEmpty() && memoTexts.last() == t)) return;
            memoTexts << t;
            if (t == "10 パーセント完了") {
                shownNumbers << toolControls().captureNumber()->text();
                controlsOff = controlsOff && !toolControls().lineButton()->isEnabled() &&
                              !toolControls().captureButton()->isEnabled();
            }
        });
        toolControls().captureButton()->click();
        QCOMPARE(memoTexts, (QStringList{"10 パーセント完了", "20 パーセント完了", "30 パーセント完了",
                                         "40 パーセント完了", "50 パーセント完了", "61 パーセント完了",
                                         "71 パーセント完了", "81 パーセント完了", "91 パーセント完了",
                                         "100.0 パーセント完了", "Fin"}));
        drawScene(); // the second capture shows another screen
        toolControls().captureButton()->click();
        QCOMPARE(shownNumbers, (QStringList{"0000", "0001"}));
        QVERIFY(controlsOff); // no other command while the screen comes in
        QVERIFY(toolControls().lineButton()->isEnabled());
        QCOMPARE(rig->tool().CaptureNumber, 2);
        QCOMPARE(bitmaps(), (QStringList{"0000.bmp", "0001.bmp"}));
        QVERIFY(readAll("0000.bmp") != readAll("0001.bmp"));
        checkCaptureFile("0001.bmp");
        QCOMPARE(toolControls().jobLog()->toPlainText(), QStringLiteral("Fin"));
        QVERIFY(boxes.boxes.isEmpty());
        // "Q" and one "K" per full piece; the unit logged nothing amiss.
        const QList<QByteArray> lines = unit().receivedLines();
        QCOMPARE(lines.count("Q"), 2);
        QCOMPARE(lines.count("K"), 2 * 9909);
    }

    void drawingCapturedInTrueColours() {
        drawScene();
        toolControls().captureButton()->click();
        QCOMPARE(toolControls().jobLog()->toPlainText(), QStringLiteral("Fin"));
        checkCaptureFile("0000.bmp");

        // Qt's reader sees the unit's screen, the right way up, in its colours (Qt widens five bits by a
        // shift).
        const QImage file("0000.bmp");
        const QImage screen = unit().screenImage();
        QCOMPARE(file.size(), QSize(640, 480));
        int worst = 0;
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3)
                worst = std::max(worst, distance(file.pixelColor(x, y), screen.pixelColor(x, y)));
        QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));

        // What was drawn, where it was drawn.
        QCOMPARE(screen.pixelColor(180, 240), QColor(0, 255, 0));            // inside the filled rectangle
        QCOMPARE(screen.pixelColor(320, 400), QColor(255, 0, 0));            // on the line
        QCOMPARE(screen.pixelColor(580, 240), QColor(0, 255, 255));          // the ellipse's right end
        QCOMPARE(screen.pixelColor(460, 240) == QColor(0, 255, 255), false); // an outline only
        int yellow = 0, navy = 0; // the text row: yellow glyphs on navy
        for (int y = 48; y < 64; ++y)
            for (int x = 32; x < 640; ++x) {
                yellow += screen.pixelColor(x, y) == QColor(255, 255, 0);
                navy += distance(screen.pixelColor(x, y), QColor(0, 0, 128)) <= 8;
            }
        QVERIFY2(yellow > 500 && navy > 2000, qPrintable(QString("%1 %2").arg(yellow).arg(navy)));

        const QString convert = QStandardPaths::findExecutable("convert");
        const QString identify = QStandardPaths::findExecutable("identify");
        if (convert.isEmpty() || identify.isEmpty()) QSKIP("ImageMagick is not installed");
        QProcess p;
        p.start(identify, {"-format", "%m %w %h", "0000.bmp"});
        QVERIFY(p.waitForFinished(20000));
        const QString format = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        QVERIFY2(QRegularExpression("^BMP\\d? 640 480$").match(format).hasMatch(), qPrintable(format));
        p.start(convert, {"0000.bmp", "converted.png"});
        QVERIFY(p.waitForFinished(20000));
        const QImage magick("converted.png");
        QCOMPARE(magick.size(), QSize(640, 480));
        QCOMPARE(magick.pixelColor(180, 240), QColor(0, 255, 0));
        QCOMPARE(magick.pixelColor(320, 400), QColor(255, 0, 0));
        QCOMPARE(magick.pixelColor(580, 240), QColor(0, 255, 255));
        worst = 0;
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3)
                worst = std::max(worst, distance(magick.pixelColor(x, y), screen.pixelColor(x, y)));
        QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
    }

    void toolCaptureFailures_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("unit falls silent") << 0 << "届きません";
        QTest::newRow("head.hex missing") << 1 << "head.hex";
        QTest::newRow("cable pulled") << 2 << "USB通信にエラー";
    }
    void toolCaptureFailures() {
        QFETCH(int, fault);
        QFETCH(QString, logged);
        if (fault == 0) unit().injectFault(UnitFault::Stall, 100);
        if (fault == 1)
            QVERIFY(QDir().mkdir("head.hex")); // there, but nothing to read: the data folder's is not used
        if (fault == 2) unit().injectFault(UnitFault::PullCable, 100);
        const qsizetype linesBefore = unit().receivedLines().size();
        toolControls().captureButton()->click();
        QVERIFY2(memoLines(toolControls().jobLog()).last().contains(logged),
                 qPrintable(toolControls().jobLog()->toPlainText()));
        QCOMPARE(rig->tool().CaptureNumber, 1);
        QVERIFY(bitmaps().isEmpty()); // no empty or partial file
        QCOMPARE(QDir().entryList(QDir::Files), QStringList());
        QVERIFY(boxes.boxes.isEmpty());
        if (fault == 1) QCOMPARE(unit().receivedLines().size(), linesBefore); // nothing asked of the unit
        QVERIFY(toolControls().captureButton()->isEnabled());
    }

    void mainCapture() {
        QStringList titles;
        QObject watch; // the watchers end with this test
        connect(frmMain, &QWidget::windowTitleChanged, &watch, [&](const QString& t) {
            if (titles.isEmpty() || titles.last() != t) titles << t;
        });
        bool toolOff = false;
        QString titleAtBox;
        boxes.onBox = [&](const RecordedBox&) { titleAtBox = frmMain->windowTitle(); };
        connect(frmMain, &QWidget::windowTitleChanged, &watch, [&](const QString& t) {
            if (t == "10 %完了") toolOff = !toolControls().lineButton()->isEnabled();
        });
        const QDateTime before = QDateTime::currentDateTime();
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
        QVERIFY(toolControls().lineButton()->isEnabled());
        QVERIFY(frmMain->testing().captureButton()->isEnabled());
        QVERIFY(!frmMain->testing().stopButton()->isEnabled());
        QVERIFY(frmMain->testing().openButton()->isEnabled()); // idle again
    }

    void mainCaptureFailures_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("unit falls silent") << 0;
        QTest::newRow("head.hex missing") << 1;
        QTest::newRow("cable pulled before Q") << 2;
        QTest::newRow("cable pulled midway") << 3;
    }
    void mainCaptureFailures() {
        QFETCH(int, fault);
        if (fault == 0) unit().injectFault(UnitFault::Stall, 100);
        if (fault == 1) QVERIFY(QDir().mkdir("head.hex"));
        if (fault == 2) unit().injectFault(UnitFault::PullCable, 0);
        if (fault == 3) unit().injectFault(UnitFault::PullCable, 100);
        spdBtnCapClick(*frmMain);
        QVERIFY(bitmaps().isEmpty());
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Kestrova"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        if (fault == 1) {
            QVERIFY(boxes.boxes[0].text.contains("head.hex"));
            QVERIFY(!unit().receivedLines().contains("Q"));
            QVERIFY(frmMain->testing().captureButton()->isEnabled());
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
};

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"

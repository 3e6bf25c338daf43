// A photo file that is slow to read (a file system that hangs, held at its open by the seam): the window
// keeps painting, shows its wait box with 中止 after a moment, and 中止 or a close of the window ends the
// wait at once; nothing of the earlier photo changes and no error box is shown for a stop.
#include "InputFile.h"
#include "MainFixture.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>

namespace {
QImage photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(40, 120, 200));
    return img;
}
} // namespace

class TestPhotoRead : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;
    std::atomic<bool> entered{false}, release{false}, left{true};

    void holdAtOpen(const QString& held) {
        entered = release = left = false;
        setFileOpenHook([this, held](const QString& path) {
            if (path != held) return;
            entered = true;
            for (int i = 0; i < 6000 && !release; ++i)
                QThread::msleep(10);
            left = true;
        });
    }

private Q_SLOTS:
    void initTestCase() {
        MainFixture::setUpProgram();
        QVERIFY(photo(800, 450).save(dir.filePath("first.bmp"), "BMP"));
        QVERIFY(photo(1280, 720).save(dir.filePath("slow.bmp"), "BMP"));
    }
    void cleanup() {
        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(left, 10000); // the reading thread let go before the next row
        setFileOpenHook({});
        f.window.reset();
        f.dialogs.boxes.clear();
    }

    void stoppedBy_data() {
        QTest::addColumn<bool>("byClose"); ///< the window's close (else the box's 中止)
        QTest::newRow("中止") << false;
        QTest::newRow("close") << true;
    }
    void stoppedBy() {
        QFETCH(bool, byClose);
        TfrmMain* w = f.start("sim", false);
        w->show();
        QVERIFY(w->LoadPhotoFile(dir.filePath("first.bmp")));
        holdAtOpen(dir.filePath("slow.bmp"));
        QSignalSpy closed(w, &TfrmMain::closed);
        bool boxSeen = false, painted = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = w->findChild<QProgressDialog*>(QStringLiteral("fileReadWait"));
            if (!entered || !box || !box->isVisible()) return;
            if (boxSeen) return;
            boxSeen = true;
            painted = box->labelText() == QStringLiteral("写真を読み込んでいます…");
            if (byClose)
                w->close();
            else
                box->findChild<QPushButton*>()->click();
        });
        poll.start();
        QElapsedTimer t;
        t.start();
        const bool loaded = w->LoadPhotoFile(dir.filePath("slow.bmp"));
        const qint64 ms = t.elapsed();
        poll.stop();
        QVERIFY(entered);
        QVERIFY(boxSeen);
        QVERIFY(painted);
        QVERIFY(!loaded);
        QVERIFY2(ms < 10000, qPrintable(QString::number(ms))); // not the 60 s the seam holds the file
        QCOMPARE(f.dialogs.texts(), QStringList());            // a stop is no error
        QCOMPARE(w->ImageWidth, 800);                          // the earlier photo stays
        QVERIFY(!w->findChild<QProgressDialog*>(QStringLiteral("fileReadWait")));
        // The close asked for during the wait runs once the wait has ended.
        if (byClose) QTRY_COMPARE(closed.count(), 1);
        if (!byClose) QCOMPARE(closed.count(), 0);
    }

    // A read that is quick shows no box at all.
    void quickReadShowsNoBox() {
        TfrmMain* w = f.start("sim", false);
        w->show();
        bool boxSeen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this,
                [&] { boxSeen = boxSeen || w->findChild<QProgressDialog*>(QStringLiteral("fileReadWait")); });
        poll.start(1);
        QVERIFY(w->LoadPhotoFile(dir.filePath("slow.bmp")));
        poll.stop();
        QVERIFY(!boxSeen);
        QCOMPARE(w->ImageWidth, 1280);
    }
};

QTEST_MAIN(TestPhotoRead)
#include "tst_photoread.moc"

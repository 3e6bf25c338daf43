// The four-slot dialog on the main window and the virtual unit: the set downloaded on the window's worker,
// a stop during its second photo (the first stays, the second closed as a stopped photo is), and the dialog
// kept open while the set runs.
#include "FaceFinder.h"
#include "Flags.h"
#include "FourSlotDialog.h"
#include "FourSlotDialogTesting.h"
#include "LinkSettings.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "SimLinkPace.h"
#include "SlotPicture.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kAsk = QStringLiteral("ダウンロードを開始してもよろしいですか");
const QString kDone = QStringLiteral("ダウンロードが完了しました");
const QString kStopped = QStringLiteral("ダウンロードを中断しました");

QImage photo(int n, QSize size = {1280, 720}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(n * 80, 200, 200));
    QPainter(&img).fillRect(100 * n, 100, 200, 200, Qt::white);
    return img;
}
} // namespace

class TestFourSlotDialog : public QObject {
    Q_OBJECT
    MainFixture f;
    QTemporaryDir dir;
    QStringList files;

    // The dialog on the folder of `count` photos, ready to send.
    FourSlotDialog* open(int count, SimLinkModel link = {}, QSize size = {1280, 720}) {
        setSimLinkModel(link);
        TfrmMain* w = f.start("sim", false);
        setSimLinkModel({});
        const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(count).arg(size.width()));
        QDir().mkpath(folder);
        files.clear();
        for (int n = 0; n < count; ++n) {
            files << QDir(folder).filePath(QStringLiteral("%1.png").arg(n));
            if (!photo(n, size).save(files.last(), "PNG")) return nullptr;
        }
        w->testing().fourSlotsItem()->trigger();
        auto* dialog = w->findChild<FourSlotDialog*>();
        if (!dialog) return nullptr;
        f.dialogs.folders << folder;
        dialog->testing().folderButton()->click();
        if (!QTest::qWaitFor(
                [&] { return !dialog->working() && dialog->testing().sendButton()->isEnabled(); }, 20000))
            return nullptr;
        MainFixture::unit().clearReceivedLines();
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit());
        MainFixture::setUpProgram();
    }
    void cleanup() {
        MainFixture::unit().setLineObserver({});
        MainFixture::waitTransferEnd();
        f.window.reset();
        f.dialogs.boxes.clear();
        f.dialogs.answers.clear();
    }

    // Two photos into slots 1 and 2: each stored as the library builds it, one question, one box at the end.
    void twoStored() {
        FourSlotDialog* dialog = open(2);
        QVERIFY(dialog);
        QVERIFY(dialog->entry(2).empty() && dialog->entry(3).empty());
        f.dialogs.answers = {MsgAnswer::Yes};
        dialog->testing().sendButton()->click();
        QVERIFY(MainFixture::waitTransferEnd(20000));
        QCOMPARE(f.dialogs.texts(), (QStringList{kAsk, kDone}));
        for (int n = 0; n < 2; ++n)
            QCOMPARE(MainFixture::unit().slotPhoto(n + 1),
                     wireBytes(buildSlotPicture(QImage(files[n]).convertToFormat(QImage::Format_RGB32), {})));
        QCOMPARE(dialog->testing().status()->text(), QStringLiteral("保存したスロット: 1, 2"));
        QVERIFY(f.window->slotPicture(0, true)->isVisibleTo(f.window.get()));
        QVERIFY(!f.window->slotPicture(2, true)->isVisibleTo(f.window.get()));
    }

    // 縦2枚を並べる chooses from the folder again, two portraits a slot; 切り抜いて全面 after it one photo a
    // slot again. Each slot's picture is the library's for its photos.
    void pairChoosesAgain() {
        FourSlotDialog* dialog = open(4, {}, {720, 960});
        QVERIFY(dialog);
        dialog->testing().fillBox()->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->working() && dialog->entry(0).photos.photos.size() == 2, 20000);
        QVERIFY(dialog->entry(2).empty());
        for (int n = 0; n < 2; ++n) {
            const QStringList two = dialog->entry(n).photos.paths();
            QCOMPARE(two.size(), 2);
            SlotChoices pair;
            pair.fill = SlotFill::Pair;
            const QImage a = QImage(two[0]).convertToFormat(QImage::Format_RGB32);
            const QImage b = QImage(two[1]).convertToFormat(QImage::Format_RGB32);
            QCOMPARE(dialog->picture(n), buildSlotPicture(a, pair, findSubject(a), b, findSubject(b)));
        }
        dialog->testing().fillBox()->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->working() && !dialog->entry(3).empty(), 20000);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(dialog->entry(n).photos.paths(), QStringList{files[n]});
    }

    // A stop that comes while the first photo closes ends the set before the second: nothing in flight, no
    // settling wait, no further command; told as a stopped download once, and the window idles again.
    void stopBetweenTwo() {
        FourSlotDialog* dialog = open(2);
        QVERIFY(dialog);
        TfrmMain* w = f.window.get();
        // As the stop button sets them, at the moment the unit answers the first photo's occupancy.
        MainFixture::unit().setLineObserver([w](const QByteArray& line) {
            if (line != "E") return;
            w->StopPressed = 1;
            StopRequested = 1;
        });
        f.dialogs.answers = {MsgAnswer::Yes};
        dialog->testing().sendButton()->click();
        QVERIFY(MainFixture::waitTransferEnd(20000));
        QCOMPARE(f.dialogs.texts(), (QStringList{kAsk, kStopped}));
        QVERIFY(MainFixture::unit().slotOccupied(1));
        QVERIFY(!f.lines().contains("D2"));
        QCOMPARE(f.lines().last(), QByteArray("E"));
        QCOMPARE(dialog->testing().status()->text(), QStringLiteral("保存したスロット: 1"));
        QVERIFY(!w->testing().stopButton()->isEnabled());
        QVERIFY(w->testing().fourSlotsItem()->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrova"));
    }

    // The stop pressed in the dialog while the second photo goes out: the first stays, the second ends as a
    // stopped photo ends ("DN" after the settling wait), the window idles again, the dialog can close.
    void stopInTheSecond() {
        FourSlotDialog* dialog = open(2, {1, 0});
        QVERIFY(dialog);
        f.dialogs.answers = {MsgAnswer::Yes};
        dialog->testing().sendButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return dialog->testing().sendBar()->value() > 55; }, 60000));
        QVERIFY(dialog->testing().stopButton()->isEnabled());
        QVERIFY(!dialog->testing().closeButton()->isEnabled());
        dialog->testing().stopButton()->click();
        QVERIFY(MainFixture::waitTransferEnd(60000));
        QCOMPARE(f.dialogs.texts(), (QStringList{kAsk, kStopped}));
        QVERIFY(MainFixture::unit().slotOccupied(1));
        QVERIFY(!MainFixture::unit().slotOccupied(2));
        const QList<QByteArray> lines = f.lines();
        QCOMPARE(lines.count("D2"), 1);
        QCOMPARE(lines.last(), QByteArray("DN"));
        QCOMPARE(dialog->testing().status()->text(), QStringLiteral("保存したスロット: 1"));
        QVERIFY(!dialog->testing().stopButton()->isEnabled());
        QVERIFY(dialog->testing().closeButton()->isEnabled());
        QCOMPARE(f.window->Online, uint8_t(1));
        QVERIFY(!f.window->testing().downloadButton()->isEnabled()); // no photo is open
        QVERIFY(f.window->testing().fourSlotsItem()->isEnabled());
    }
};

QTEST_MAIN(TestFourSlotDialog)
#include "tst_fourslotdialog.moc"

// ファイル → フォルダから4枚… as a user meets it: the real windows on a real X server on the in-process
// virtual unit, the folder chosen in the folder dialog, the fill picked from its box, two slots swapped and
// one left out by clicks; the unit's stored pictures checked against the slot pictures built here from the
// files.
#include "Backends.h"
#include "FaceFinder.h"
#include "Flags.h"
#include "FourSlotCell.h"
#include "FourSlotDialog.h"
#include "FourSlotDialogTesting.h"
#include "LinkSettings.h"
#include "Main.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "PhotoFolder.h"
#include "ProgramWindows.h"
#include "SharedFlags.h"
#include "SimBackend.h"
#include "SimLinkPace.h"
#include "SlotPicture.h"
#include "Splash.h"
#include "Startup.h"
#include "UnitColours.h"
#include "UserInput.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace userinput;

namespace {
constexpr int kWaitMs = 20000;
const QString kAsk = QStringLiteral("ダウンロードを開始してもよろしいですか");
const QString kDone = QStringLiteral("ダウンロードが完了しました");

// A photo of its own per file: bands in its own colours and a bright patch where its detail lies.
QImage photo(QSize size, int n) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < size.height(); y += 30)
        p.fillRect(0, y, size.width(), 30,
                   QColor::fromHsv((n * 70 + y / 3) % 360, 160, 120 + (y / 30) % 5 * 20));
    p.setPen(Qt::white);
    const QRect patch(size.width() * (n + 1) / 6, size.height() / 4, size.width() / 5, size.height() / 3);
    for (int x = patch.left(); x < patch.right(); x += 4)
        p.drawLine(x, patch.top(), x + 10, patch.bottom());
    return img;
}

// The picture a slot gets with crop, built here from the file as the library builds it.
QImage expectedCrop(const QString& file) {
    const QImage read = QImage(file).convertToFormat(QImage::Format_RGB32);
    SlotChoices choices;
    choices.fill = SlotFill::Crop;
    return buildSlotPicture(read, choices, findSubject(read));
}
} // namespace

class TestFourSlotJourney : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<ProgramWindows> program;
    std::unique_ptr<DialogAnswerer> answerer;
    QStringList files;

    TfrmMain* w() const { return program->main; }
    MainWindowTesting controls() const { return program->main->testing(); }
    static VirtualUnit& unit() { return simUnit(); }

    bool choose(QComboBox* box, int index) {
        if (!click(box)) return false;
        if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, kWaitMs))
            return false;
        QWidget* list = QApplication::activePopupWidget()->focusWidget();
        if (!list) return false;
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        return QTest::qWaitFor([&] { return box->currentIndex() == index; }, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // What the dialog showed is remembered here, never in the user's own state.
        qputenv("XDG_STATE_HOME", dir.filePath("state").toLocal8Bit());
        useTemporarySettings();
        installFontSubstitutions();
        QVERIFY(installQtTranslation(*qApp));
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        linkSettings().stopWaitMs = 200;
        linkSettings().closeWaitMs = 100;
        // Read recursively, in the order of their paths; the text file is not a photo.
        QVERIFY(QDir(dir.path()).mkpath("photos/more"));
        const QList<QPair<QString, QSize>> made{{"photos/a.png", {1200, 900}},
                                                {"photos/b.png", {900, 1200}},
                                                {"photos/c.png", {1600, 900}},
                                                {"photos/more/d.png", {1000, 1000}}};
        for (qsizetype n = 0; n < made.size(); ++n) {
            files << dir.filePath(made[n].first);
            QVERIFY(photo(made[n].second, int(n)).save(files.last(), "PNG"));
        }
        QFile notes(dir.filePath("photos/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a photo\n") > 0);
    }

    void init() { answerer = std::make_unique<DialogAnswerer>(); }
    void cleanup() {
        if (program && program->main) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<FourSlotDialog*>(top); d && d->isVisible()) d->close();
            if (w()->isVisible()) w()->close();
            QTRY_VERIFY_WITH_TIMEOUT(!w()->isVisible() && TransferRunning == 0, kWaitMs);
        }
        program.reset();
        answerer.reset();
    }

    // The folder's four photos cropped, slots 1 and 2 swapped, slot 3 left out, sent: the unit stores each
    // slot's picture, slot 3 keeps what it had, the dialog's bar ends full and the main window shows the
    // slots held.
    void swapDropSend() {
        resetSharedFlags();
        unit().reset();
        setSimLinkModel(SimLinkModel{});
        linkSettings().deviceAddress = "sim";
        program = std::make_unique<ProgramWindows>();
        QVERIFY(program->create(StartOptions{}));
        QTRY_VERIFY_WITH_TIMEOUT(w()->isVisible() && w()->FirstShowDone && !frmSplash->isVisible(), kWaitMs);
        QImage kept(640, 360, QImage::Format_RGB32);
        kept.fill(qRgb(200, 40, 40));
        unit().setSlotPhoto(3, kept);
        const QByteArray keptBytes = unit().slotPhoto(3);

        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().fourSlotsItem()));
        FourSlotDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = w()->findChild<FourSlotDialog*>()) && dialog->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(dialog) && activate(dialog));
        answerer->paths << dir.filePath("photos");
        QVERIFY(click(dialog->testing().folderButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->working() && !dialog->entry(3).empty(), kWaitMs);
        for (int n = 0; n < 4; ++n)
            QCOMPARE(dialog->entry(n).photos.paths(), QStringList{files[n]});

        QVERIFY(choose(dialog->testing().fillBox(), 1)); // 切り抜いて全面 (crop)
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->working() && dialog->fill() == SlotFill::Crop, kWaitMs);
        QVERIFY(click(dialog->testing().moveRightButton(0)));
        QVERIFY(click(dialog->testing().dropBox(2)));
        QTRY_VERIFY(dialog->entry(2).drop);
        QCOMPARE(dialog->testing().status()->text(), QStringLiteral("3枚を送信できます"));

        // What each slot shows is what it will get: slot 1 now b, slot 2 a, slot 4 d, in the unit's colours.
        const int photoOf[] = {1, 0, 2, 3};
        std::array<QImage, 4> expected;
        for (int n = 0; n < 4; ++n) {
            expected[size_t(n)] = expectedCrop(files[photoOf[n]]);
            QCOMPARE(dialog->entry(n).photos.paths(), QStringList{files[photoOf[n]]});
            QCOMPARE(dialog->picture(n), expected[size_t(n)]);
            QImage shown = expected[size_t(n)];
            toUnitColours(shown);
            QCOMPARE(dialog->testing().preview(n)->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                     shown.scaled(320, 180, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        QVERIFY(dialog->testing().name(2)->text().contains(QStringLiteral("送らない")));

        answerer->answers << QMessageBox::Yes;
        QVERIFY(click(dialog->testing().sendButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0 && !dialog->sending(), kWaitMs);

        for (int slot : {1, 2, 4})
            QCOMPARE(unit().slotPhoto(slot), wireBytes(expected[size_t(slot - 1)]));
        QCOMPARE(unit().slotPhoto(3), keptBytes);
        QCOMPARE(dialog->testing().sendBar()->value(), 100);
        QCOMPARE(dialog->testing().status()->text(), QStringLiteral("保存したスロット: 1, 2, 4"));
        for (int n = 0; n < 4; ++n)
            QVERIFY(w()->slotPicture(n, true)->isVisible());
        QVERIFY(dialog->testing().closeButton()->isEnabled());
        QVERIFY(click(dialog->testing().closeButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!w()->findChild<FourSlotDialog*>(), kWaitMs);

        // The photos stored count as shown: opened again, the dialog offers the one left out first.
        QStringList shown = shownInFolder(QFileInfo(dir.filePath("photos")).canonicalFilePath());
        shown.sort();
        QCOMPARE(shown, (QStringList{"a.png", "b.png", "more/d.png"}));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().fourSlotsItem()));
        QTRY_VERIFY_WITH_TIMEOUT((dialog = w()->findChild<FourSlotDialog*>()) && dialog->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(dialog) && activate(dialog));
        answerer->paths << dir.filePath("photos");
        QVERIFY(click(dialog->testing().folderButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->working() && !dialog->entry(0).empty(), kWaitMs);
        QCOMPARE(dialog->entry(0).photos.paths(), QStringList{files[2]});
    }
};

QTEST_MAIN(TestFourSlotJourney)
#include "tst_fourslotjourney.moc"

// The program as a user meets it: the real windows on a real X server, started as the program starts them, on
// the in-process virtual unit, driven only by clicks, drags, keys, menus and the dialogs' own edit boxes.
#include "ArchiveReading.h"
#include "Backends.h"
#include "BoxFilter.h"
#include "FaceFinder.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "HistoryArchive.h"
#include "HistoryChart.h"
#include "HistoryDialogs.h"
#include "HistoryWindow.h"
#include "ImageFormat.h"
#include "JobsConfig.h"
#include "LinkSettings.h"
#include "Main.h"
#include "MainFixture.h"
#include "MainWindowTesting.h"
#include "Messages.h"
#include "PhotoCaption.h"
#include "PictureFixtures.h"
#include "ProgramWindows.h"
#include "ScreenFit.h"
#include "SharedFlags.h"
#include "SimLinkPace.h"
#include "SlotPicture.h"
#include "Splash.h"
#include "StopNotice.h"
#include "ToolMain.h"
#include "ToolWindowTesting.h"
#include "UnitColours.h"
#include "UnitPanel.h"
#include "UserInput.h"
#include "UserSettings.h"
#include "VirtualUnit.h"
#include "WireBytes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <vector>

using namespace userinput;

namespace {
const QString kAsk = QStringLiteral("ダウンロードを開始してもよろしいですか");
const QString kDone = QStringLiteral("ダウンロードが完了しました");
const QString kFailed = QStringLiteral("ダウンロードに失敗しました。本体の処理が復帰するまでお待ちください");
constexpr int kWaitMs = 10000;
constexpr int kStopWaitMs = 200;

// A photo whose every 640 x 360 part differs from the others.
QImage patterned(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, Qt::red);
    g.setColorAt(0.5, Qt::green);
    g.setColorAt(1, Qt::blue);
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    for (int x = 0; x < size.width(); x += 37)
        p.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 23)
        p.drawLine(0, y, size.width(), y);
    return img;
}

enum Journey {
    StartOnline,
    OpenThroughFileMenu,
    Zoom,
    DragFrameAndDownload,
    HeicInUnitColoursDithered,
    DownloadNotStored,
    SelectShowDeleteSlot,
    HistoryIntoFolder,
    HistoryIntoArchive,
    CloseDuringDownload,
    ShortcutsOpenAndQuit,
    PhotoOnCommandLine,
    BadFileOnCommandLine,
    DroppedPhoto,
    BusyCursorWhileWaiting,
    ToolWindow,
    HistoryWindowJourney,
    FrameByKeys,
    FirstStartLine,
    ProgressBar,
    StopTakenAtOnce,
    QuitKeyDuringDownload,
    SlotByKeyboard,
    OfflineHistory,
    SmallScreen,
    FrameAfterNewPhoto,
    FrameThroughTab,
    OpenAnyName,
    WindowsPlaced,
    AutoPlaceOnTheFace,
    FillCropAndPair,
};

// The photo pixels view pixels [first, first + count) cover on a reduced axis of `photo` pixels shown in
// `view`: worked out here from the sizes alone.
QPair<int, int> covered(int first, int count, int photo, int view) {
    const int begin = int(qint64(first) * photo / view), end = int(qint64(first + count) * photo / view);
    return {begin, end - begin};
}
} // namespace

class TestUserJourneys : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString ownersArchive; ///< the archive jobs.conf names in the archive rows
    QByteArray oldHour;    ///< the one record it held before
    std::unique_ptr<ProgramWindows> program;
    std::unique_ptr<DialogAnswerer> answerer;

    TfrmMain* w() const { return program->main; }
    MainWindowTesting controls() const { return program->main->testing(); }
    static VirtualUnit& unit() { return simUnit(); }
    QString photoFile(QSize size) const {
        return dir.filePath(QStringLiteral("photo-%1x%2.jpg").arg(size.width()).arg(size.height()));
    }

    // Starts the program as `kestrova --device sim` does (or on another device) and waits for the first
    // exchange to end.
    bool startProgram(const StartOptions& options = {}, const std::string& device = "sim") {
        resetSharedFlags();
        unit().reset();
        // The unit keeps its own stream time-out: the worker waits for the window at each progress step, and
        // on a loaded machine a step can take longer than a shortened one. No row here is about the unit
        // giving a stream up.
        linkSettings().deviceAddress = device;
        program = std::make_unique<ProgramWindows>();
        if (!program->create(options)) return false;
        return QTest::qWaitFor(
            [this] { return w()->isVisible() && w()->FirstShowDone && !frmSplash->isVisible(); }, kWaitMs);
    }

    bool openPhotoThroughMenu(const QString& path, QSize size) {
        answerer->paths << path;
        if (!chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().openItem())) return false;
        return QTest::qWaitFor(
            [&] { return !controls().photoView()->isHidden() && w()->ImageWidth == size.width(); }, kWaitMs);
    }

    // A file dropped on the window, as a file manager drops it.
    void dropFile(const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = controls().photoScroller()->mapTo(w(), controls().photoScroller()->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w(), &drop);
    }

    QString sendArea(QPoint topLeft) const {
        return QStringLiteral("送信範囲: 写真の 640 x 360 ピクセル (左上 %1, %2)")
            .arg(topLeft.x())
            .arg(topLeft.y());
    }

    // Selects slot n (0..3) and starts a download; the question is answered Yes.
    bool startDownload(int n) {
        if (!click(w()->slotPicture(n, false))) return false;
        if (!QTest::qWaitFor([&] { return w()->slotMark(n)->isVisible(); }, kWaitMs)) return false;
        answerer->answers << QMessageBox::Yes;
        return click(controls().downloadButton());
    }

    // The close box: the window system's close request on the main window.
    void closeBox() {
        QCloseEvent e;
        e.setAccepted(false);
        QCoreApplication::sendEvent(w()->windowHandle(), &e);
    }

    bool panelOnScreen() const {
        const QRect avail = program->panel->screen()->availableGeometry();
        return avail.contains(program->panel->frameGeometry());
    }

    // ---- the journeys ----

    // A reduced view: the frame moved with the arrow keys, the status line told what it covers, and (with
    // `download`) the unit stores the averaged picture under the moved frame.
    void frameByKeys(QSize photo, int step, bool download) {
        QVERIFY(openPhotoThroughMenu(photoFile(photo), photo));
        QAction* items[] = {controls().zoomItem(12.5), controls().zoomItem(25), controls().zoomItem(50)};
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), items[step]));
        const int factor = 8 >> step;
        const QSize view(photo.width() / factor, photo.height() / factor);
        QTRY_COMPARE_WITH_TIMEOUT(controls().photoView()->size(), view, kWaitMs);
        QVERIFY(controls().smoothItem()->isChecked());
        QVERIFY(click(controls().frameButton()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().sendFrame()->isVisible(), kWaitMs);
        // A click on the frame's middle leaves it where it is and gives the view the keys.
        QVERIFY(click(controls().sendFrame(), controls().sendFrame()->rect().center()));
        QTRY_COMPARE_WITH_TIMEOUT(w()->focusWidget(), controls().photoView(), kWaitMs);
        QCOMPARE(w()->framePos() - w()->viewPos(), QPoint(0, 0));
        key(w(), Qt::Key_Right, Qt::ShiftModifier);
        key(w(), Qt::Key_Right);
        key(w(), Qt::Key_Down);
        key(w(), Qt::Key_Down, Qt::ShiftModifier);
        key(w(), Qt::Key_Down, Qt::ShiftModifier);
        key(w(), Qt::Key_Up);
        // 11 right and 20 down, as far as the view leaves room.
        const QPoint at(std::min(11, view.width() - 640), std::min(20, view.height() - 360));
        QTRY_COMPARE_WITH_TIMEOUT(w()->framePos() - w()->viewPos(), at, kWaitMs);
        const auto [left, width] = covered(at.x(), 640, photo.width(), view.width());
        const auto [top, height] = covered(at.y(), 360, photo.height(), view.height());
        QCOMPARE(w()->lblSendArea->text(), QStringLiteral("送信範囲: 写真の %1 x %2 ピクセル (左上 %3, %4)")
                                               .arg(width)
                                               .arg(height)
                                               .arg(left)
                                               .arg(top));
        // Held against the left edge: the frame stops there.
        key(w(), Qt::Key_Left, Qt::ShiftModifier);
        key(w(), Qt::Key_Left, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT((w()->framePos() - w()->viewPos()).x(), 0, kWaitMs);
        key(w(), Qt::Key_Right, Qt::ShiftModifier);
        const QPoint sentAt(std::min(10, view.width() - 640), at.y());
        QTRY_COMPARE_WITH_TIMEOUT(w()->framePos() - w()->viewPos(), sentAt, kWaitMs);
        if (!download) return;
        QVERIFY(startDownload(1));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        const QImage expected = boxFiltered(QImage(photoFile(photo)), view, QRect(sentAt, QSize(640, 360)));
        QCOMPARE(unit().slotPhoto(2), wireBytes(expected));
    }

    // The first start: the empty view says how to open a photo, on the screen, until one is open.
    void firstStartLine() {
        QLabel* line = w()->findChild<QLabel*>(QStringLiteral("lblFirstStart"));
        QVERIFY(line);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), kWaitMs);
        QCOMPARE(line->text(), QStringLiteral("写真を開くには「開く」ボタンか Ctrl+O "
                                              "を使うか、写真のファイルをここにドロップしてください"));
        // What the window paints there: a line of text in the window's text colour across the middle of the
        // empty view, on the window's background.
        QWidget* viewport = controls().photoScroller()->viewport();
        const QImage shown = w()->grab(QRect(viewport->mapTo(w(), QPoint(0, 0)), viewport->size()))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QColor text = w()->palette().color(QPalette::WindowText),
                     background = w()->palette().color(QPalette::Window);
        QVERIFY(text != background);
        auto count = [&](const QRect& band, const QColor& c) {
            int n = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    n += shown.pixelColor(x, y) == c;
            return n;
        };
        const QRect middle(0, viewport->height() / 2 - 10, viewport->width(), 20);
        // The glyphs are smoothed: count the pixels nearer the text colour than the background.
        int inked = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x) {
                const int g = qGray(shown.pixel(x, y));
                inked += std::abs(g - qGray(text.rgb())) < std::abs(g - qGray(background.rgb()));
            }
        QVERIFY2(inked > 300, qPrintable(QString::number(inked)));
        QVERIFY(count(middle, background) > middle.width() * middle.height() / 2);
        const QRect top(0, 0, viewport->width(), 40);
        QCOMPARE(count(top, background), top.width() * top.height());
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), kWaitMs);
    }

    void startOnline() {
        QCOMPARE(controls().connectionState()->text(), QStringLiteral("オンライン"));
        QCOMPARE(unit().receivedLines().mid(0, 2), (QList<QByteArray>{"A0", "E"}));
        QVERIFY(program->panel && program->panel->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(panelOnScreen(), kWaitMs);
        // The file menu opens and shows its shortcuts; the zoom menu is closed to a user without a photo.
        QVERIFY(openMenu(w()->menuBar(), controls().fileMenu()));
        QCOMPARE(controls().openItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(controls().exitItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        key(controls().fileMenu(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!controls().fileMenu()->isVisible(), kWaitMs);
        QVERIFY(!controls().sizeMenu()->menuAction()->isEnabled());
    }

    void openThroughFileMenu() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QCOMPARE(controls().photoView()->size(), size);
        QVERIFY(controls().downloadButton()->isEnabled());
        QVERIFY(controls().sizeMenu()->menuAction()->isEnabled());
        // Qt's own dialog speaks the program's language.
        QCOMPARE(answerer->dialogButtons.value(0).remove('&'), QStringLiteral("開く(O)"));
    }

    void zoom(QSize photo, int step, const QString& warning, QSize view) {
        QVERIFY(openPhotoThroughMenu(photoFile(photo), photo));
        QAction* items[] = {controls().zoomItem(12.5), controls().zoomItem(25), controls().zoomItem(50),
                            controls().zoomItem(100), controls().zoomItem(200)};
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), items[step]));
        if (warning.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(controls().photoView()->size(), view, kWaitMs);
            QVERIFY(items[step]->isChecked());
            QVERIFY(answerer->boxes.isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), QStringList{warning}, kWaitMs);
            QCOMPARE(answerer->boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(answerer->boxes.first().title, QStringLiteral("Kestrova"));
            QVERIFY(controls().zoomItem(100)->isChecked());
            QCOMPARE(controls().photoView()->size(), photo);
        }
    }

    void dragFrameAndDownload() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QVERIFY(click(controls().frameButton()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().sendFrame()->isVisible(), kWaitMs);
        // Grab the frame at its middle and pull it right and down.
        const QPoint grab = controls().sendFrame()->rect().center();
        QVERIFY(drag(controls().sendFrame(), grab, grab + QPoint(230, 140)));
        const QPoint at = w()->framePos() - w()->viewPos();
        QVERIFY2(at.x() > 100 && at.y() > 60,
                 qPrintable(QStringLiteral("frame at %1,%2").arg(at.x()).arg(at.y())));
        answerer->onBox = [](const SeenBox& box) {
            // Success is told only once the unit has stored the photo.
            if (box.text == kDone) QVERIFY(unit().slotOccupied(2));
        };
        QVERIFY(startDownload(1));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QCOMPARE(answerer->boxes[0].icon, QMessageBox::Question);
        QCOMPARE(answerer->boxes[0].buttons,
                 (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
        QCOMPARE(answerer->boxes[1].icon, QMessageBox::Information);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        QCOMPARE(unit().slotPhoto(2), wireBytes(QImage(photoFile(size)).copy(QRect(at, QSize(640, 360)))));
        const QList<QByteArray> lines = unit().receivedLines();
        QCOMPARE(lines.mid(lines.indexOf("D2") + 1), (QList<QByteArray>{"A0", "DN", "E"}));
        QVERIFY(!w()->slotPicture(1, true)->isHidden());
        QCOMPARE(w()->windowTitle(), QStringLiteral("Kestrova"));
    }

    // サイズ → 自動配置 on a portrait photograph: the status line names a frame that holds the face (boxed by
    // eye on the fixture, 92,58 68 x 70, here three times as large), centred on it; the unit stores that
    // part.
    void autoPlaceOnTheFace() {
        const QImage small(QFINDTESTDATA("../picture/fixtures/astronaut-portrait.jpg"));
        QVERIFY(!small.isNull());
        const QImage photo = small.scaled(900, 1200, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
        const QString file = dir.filePath(QStringLiteral("astronaut.bmp"));
        QVERIFY(photo.save(file, "BMP"));
        QVERIFY(openPhotoThroughMenu(file, photo.size()));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().autoPlaceItem()));
        QTRY_VERIFY_WITH_TIMEOUT(
            controls().sendFrame()->isVisible() && controls().autoPlaceItem()->isEnabled(), kWaitMs);
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("^送信範囲: 写真の 640 x 360 ピクセル \\(左上 (\\d+), (\\d+)\\)$"))
                .match(w()->lblSendArea->text());
        QVERIFY2(m.hasMatch(), qPrintable(w()->lblSendArea->text()));
        const QRect frame(m.captured(1).toInt(), m.captured(2).toInt(), 640, 360);
        const QRect face(276, 174, 204, 210);
        QVERIFY2(frame.contains(face), qPrintable(w()->lblSendArea->text()));
        QVERIFY(qAbs(frame.center().y() - face.center().y()) <= 16);
        answerer->onBox = [](const SeenBox&) {};
        QVERIFY(startDownload(1));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        QCOMPARE(unit().slotPhoto(2), wireBytes(photo.copy(frame)));
    }

    // サイズ → 切り抜いて全面, then 縦2枚を並べる with 2枚目を開く, on a portrait: the view shows, in the
    // unit's colours, the picture the library builds from the photos and their faces; the unit stores those
    // very pixels; 全体を表示 gives back the photo at 100 % and the frame button.
    void fillCropAndPair() {
        const auto enlarged = [](const char* fixture, QSize size) {
            return QImage(QFINDTESTDATA(QString::fromLatin1(fixture)))
                .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage photo = enlarged("../picture/fixtures/astronaut-portrait.jpg", QSize(900, 1200));
        const QImage cat = enlarged("../picture/fixtures/chelsea.jpg", QSize(1353, 900));
        const QString file = dir.filePath(QStringLiteral("portrait.bmp")),
                      second = dir.filePath(QStringLiteral("cat.bmp"));
        QVERIFY(photo.save(file, "BMP") && cat.save(second, "BMP"));
        QVERIFY(openPhotoThroughMenu(file, photo.size()));
        QVERIFY(!controls().openSecondItem()->isEnabled());

        const auto shownAndStored = [&](const QImage& expected, int slot) {
            QImage shown = expected;
            toUnitColours(shown);
            QTRY_VERIFY_WITH_TIMEOUT(!w()->lblSendArea->text().contains(QStringLiteral("顔を探しています")),
                                     kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(controls().photoView()->size(), QSize(640, 360), kWaitMs);
            QCOMPARE(controls().photoView()->grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
            QVERIFY(!controls().frameButton()->isEnabled());
            QVERIFY(controls().sendFrame()->isHidden());
            answerer->onBox = [](const SeenBox&) {};
            answerer->boxes.clear();
            QVERIFY(startDownload(slot));
            QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
            QCOMPARE(unit().slotPhoto(slot + 1), wireBytes(expected));
        };

        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().fillItem(SlotFill::Crop)));
        SlotChoices crop;
        crop.fill = SlotFill::Crop;
        const PhotoSubject face = findSubject(photo);
        QVERIFY(!face.faces.empty());
        shownAndStored(buildSlotPicture(photo, crop, face), 1);
        if (QTest::currentTestFailed()) return;

        // A pair with one photo sends nothing and says what is missing.
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().fillItem(SlotFill::Pair)));
        QTRY_VERIFY_WITH_TIMEOUT(controls().openSecondItem()->isEnabled(), kWaitMs);
        answerer->boxes.clear();
        answerer->answers << QMessageBox::Ok;
        QVERIFY(click(controls().downloadButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), QStringList{msg::OpenSecondPhoto}, kWaitMs);
        answerer->paths << second;
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().openSecondItem()));
        SlotChoices pair;
        pair.fill = SlotFill::Pair;
        QTRY_COMPARE_WITH_TIMEOUT(w()->lblSendArea->text(),
                                  QStringLiteral("送信範囲: 2枚の写真を 320 x 360 ずつ並べます"), kWaitMs);
        shownAndStored(buildSlotPicture(photo, pair, face, cat, findSubject(cat)), 2);
        if (QTest::currentTestFailed()) return;

        // 撮影日を入れる: a bitmap has no date taken, so the file's time is written, and the status line says
        // so.
        const QString date = captionText(QFileInfo(file).lastModified().date());
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().captionItem()));
        QTRY_VERIFY_WITH_TIMEOUT(
            w()->lblSendArea->text().endsWith(
                QStringLiteral("、日付 %1 (撮影日時がないためファイルの更新日時)").arg(date)),
            kWaitMs);
        pair.caption = date;
        shownAndStored(buildSlotPicture(photo, pair, face, cat, findSubject(cat)), 3);
        if (QTest::currentTestFailed()) return;
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().captionItem()));
        QTRY_VERIFY_WITH_TIMEOUT(!controls().captionItem()->isChecked(), kWaitMs);

        // ぼかした背景, dithered: the view shows the dithered picture, which the unit stores as it is.
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().fillItem(SlotFill::Blur)));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().ditherItem()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().ditherItem()->isChecked(), kWaitMs);
        SlotChoices blur;
        blur.fill = SlotFill::Blur;
        blur.dither = true;
        shownAndStored(buildSlotPicture(photo, blur), 0);
        if (QTest::currentTestFailed()) return;
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().ditherItem()));
        QTRY_VERIFY_WITH_TIMEOUT(!controls().ditherItem()->isChecked(), kWaitMs);

        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().fillItem(SlotFill::Fit)));
        QTRY_COMPARE_WITH_TIMEOUT(controls().photoView()->size(), photo.size(), kWaitMs);
        QVERIFY(controls().frameButton()->isEnabled() && controls().zoomItem(50)->isEnabled());
        QCOMPARE(controls()
                     .photoView()
                     ->grab(QRect(0, 0, 640, 360))
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 photo.copy(0, 0, 640, 360));
    }

    // A phone's HEIC, zoomed to 200 %, seen in the unit's colours, sent dithered: the unit stores the
    // dithered picture under the frame, and the status line told what the frame covers.
    void heicInUnitColoursDithered() {
        const QSize size(1280, 720);
        const QString heic = dir.filePath("phone.heic");
        QVERIFY(openPhotoThroughMenu(heic, size));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().zoomItem(200)));
        QTRY_COMPARE_WITH_TIMEOUT(controls().photoView()->size(), size * 2, kWaitMs);
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().unitColoursItem()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().photoView()->unitColours(), kWaitMs);
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().sizeMenu(), controls().ditherItem()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().ditherItem()->isChecked(), kWaitMs);
        QVERIFY(click(controls().frameButton()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().sendFrame()->isVisible(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            w()->lblSendArea->text(),
            QStringLiteral("送信範囲: 写真の 320 x 180 ピクセル (左上 0, 0)、ディザリングあり"), kWaitMs);
        const QImage sent = ditherToUnitColours(w()->FramePicture());
        QVERIFY(startDownload(1));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        QCOMPARE(unit().slotPhoto(2), wireBytes(sent));
    }

    // The unit leaves its photo-frame screen, or the cable comes out, between the last block and "DN".
    // The unit did not keep the photo: what the owner reads says so, never "ダウンロードが完了しました". A
    // unit that took "DN" and did not keep the photo, or refused a block, still answers: the window stays
    // online.
    void downloadNotStored(const QString& fault) {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        unit().setLineObserver([fault](const QByteArray& line) {
            if (line == "D1" && fault == "busy") unit().injectFault(UnitFault::Busy, 1);
            if (line == "A0" && fault == "cable") unit().injectFault(UnitFault::PullCable, 0);
        });
        if (fault == "ignore-dn") unit().injectFault(UnitFault::IgnoreDn, 0);
        if (fault == "refuse") unit().injectFault(UnitFault::RefuseBlock, 5);
        QVERIFY(startDownload(0));
        const QString told =
            fault == "ignore-dn"
                ? QStringLiteral("本体に画像が保存されませんでした。本体の処理が復帰してから、"
                                 "もう一度ダウンロードしてください")
            : fault == "refuse"
                ? QStringLiteral("本体がブロック5の受信を拒否したため、ダウンロードを中止しました")
                : kFailed;
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, told}), kWaitMs);
        QCOMPARE(answerer->boxes[1].icon, told == kFailed ? QMessageBox::Critical : QMessageBox::Warning);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        unit().setLineObserver({});
        QVERIFY(!unit().slotOccupied(1));
        QCOMPARE(unit().receivedLines().contains("DN"), fault == "ignore-dn");
        QVERIFY(w()->slotPicture(0, true)->isHidden()); // the slot the owner sees is empty, as the unit's
        if (fault == "ignore-dn" || fault == "refuse") {
            QCOMPARE(controls().connectionState()->text(), QStringLiteral("オンライン"));
            QVERIFY(controls().downloadButton()->isEnabled());
        }
    }

    void selectShowDeleteSlot() {
        unit().setSlotPhoto(3, patterned(QSize(640, 360)));
        QVERIFY(click(controls().memoryInfoButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!w()->slotPicture(2, true)->isHidden(), kWaitMs);
        QVERIFY(click(w()->slotPicture(2, true)));
        QTRY_VERIFY_WITH_TIMEOUT(w()->slotMark(2)->isVisible() && controls().deleteButton()->isEnabled(),
                                 kWaitMs);
        QCOMPARE(unit().receivedLines().last(), QByteArray("V2"));
        // The mark lies over the picture: pressing it shows the photo again.
        unit().clearReceivedLines();
        QVERIFY(press(w()->slotMark(2)));
        QTRY_COMPARE_WITH_TIMEOUT(unit().receivedLines(), QList<QByteArray>{"V2"}, kWaitMs);
        answerer->answers << QMessageBox::Yes;
        QVERIFY(click(controls().deleteButton()));
        QTRY_VERIFY_WITH_TIMEOUT(!unit().slotOccupied(3), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w()->slotPicture(2, true)->isHidden(), kWaitMs);
        QCOMPARE(answerer->texts(), QStringList{QStringLiteral("この画像を削除してもよろしいですか")});
        QCOMPARE(answerer->boxes[0].buttons,
                 (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}));
    }

    void historyIntoFolder() {
        // Inside this run's own folder: the name box's completion must not offer another run's folder.
        QTemporaryDir out(dir.filePath(QStringLiteral("history-XXXXXX")));
        QVERIFY(out.isValid());
        // The owner sets the unit's screen on the unit itself: here, on its panel.
        auto* dataButton = program->panel->findChild<QAbstractButton*>("btnModeData");
        QVERIFY(click(dataButton));
        QTRY_COMPARE_WITH_TIMEOUT(unit().mode(), ScreenMode::DataTransfer, kWaitMs);
        answerer->paths << out.path();
        int barAtBox = -1;
        answerer->onBox = [&](const SeenBox&) {
            barAtBox = w()->barProgress->isVisible() ? w()->barProgress->value() : -1;
        };
        QVERIFY(click(controls().historyCopyButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(),
                                  QStringList{QStringLiteral("計測データ転送が完了しました")}, 30000);
        // The status bar's bar stood at 100 beside the caption's "100 %完了", and goes with the job.
        QCOMPARE(barAtBox, 100);
        QTRY_VERIFY_WITH_TIMEOUT(!w()->barProgress->isVisible(), kWaitMs);
        QCOMPARE(answerer->dialogTitles, QStringList{QStringLiteral("フォルダを指定してください")});
        // The first time on the desktop (the home folder without one); the folder chosen is kept for the
        // next.
        QCOMPARE(answerer->dialogFolders, QStringList{QDir(desktopOrHome()).absolutePath()});
        QCOMPARE(lastFolder(QStringLiteral("フォルダを指定してください"), QString()), out.path());
        QCOMPARE(w()->HistoryFolder, out.path());
        QCOMPARE(QDir(out.path()).entryList({"*.csv"}, QDir::Files).size(), 3);
        QCOMPARE(unit().receivedLines().last(), QByteArray("DM"));
    }

    // jobs.conf names an archive that stopped growing in 2020 (or, blocked, a file where its folder would
    // be).
    bool nameOwnersArchive(bool blocked) {
        ownersArchive = dir.filePath(QStringLiteral("owners-archive"));
        QDir(ownersArchive).removeRecursively();
        QFile::remove(ownersArchive);
        if (blocked) {
            QFile f(ownersArchive);
            if (!f.open(QIODevice::WriteOnly)) return false;
        } else {
            oldHour = "2020,1,5,3,0.10,0.20,0.00,0.20,0.00,0.0,0.0";
            KeyedLines hours;
            hours.keys.append(*historyRecordKey(HistoryHourly, oldHour));
            hours.lines.append(oldHour);
            if (!mergeIntoArchive(ownersArchive, {{HistoryHourly, hours}}).ok) return false;
        }
        QDir().mkpath(QFileInfo(jobsConfigPath()).absolutePath());
        QFile conf(jobsConfigPath());
        return conf.open(QIODevice::WriteOnly) &&
               conf.write("KESTROVA_ARCHIVE_DIR=" + ownersArchive.toUtf8() + "\n") > 0;
    }

    void historyIntoArchive(bool blocked) {
        const auto removeConf = qScopeGuard([] { QFile::remove(jobsConfigPath()); });
        auto* notice = w()->findChild<QLabel*>(QStringLiteral("lblArchiveAge"));
        QVERIFY(notice);
        // At start the status line says the archive is old (a blocked one is no archive: nothing said).
        QCOMPARE(notice->isVisible(), !blocked);
        if (!blocked)
            QVERIFY2(notice->text().contains(QStringLiteral("2020-01-05 03:00")), qPrintable(notice->text()));
        QTemporaryDir out(dir.filePath(QStringLiteral("history-XXXXXX")));
        QVERIFY(out.isValid());
        QVERIFY(click(program->panel->findChild<QAbstractButton*>("btnModeData")));
        QTRY_COMPARE_WITH_TIMEOUT(unit().mode(), ScreenMode::DataTransfer, kWaitMs);
        answerer->paths << out.path();
        QList<bool> idleAtBox; // the window stays busy until the archive step has ended
        answerer->onBox = [&](const SeenBox&) { idleAtBox << controls().historyCopyButton()->isEnabled(); };
        QVERIFY(click(controls().historyCopyButton()));
        QTRY_VERIFY_WITH_TIMEOUT(answerer->boxes.size() == (blocked ? 2 : 1) && TransferRunning == 0, 30000);
        QCOMPARE(idleAtBox, QList<bool>(blocked ? 2 : 1, false));
        QTRY_VERIFY_WITH_TIMEOUT(
            controls().historyCopyButton()->isEnabled() && !controls().stopButton()->isEnabled(), kWaitMs);
        QCOMPARE(answerer->boxes[0].text, QStringLiteral("計測データ転送が完了しました"));
        QCOMPARE(unit().receivedLines().last(), QByteArray("DM"));
        if (blocked) {
            // Told in a box: what failed and why, the folder named.
            QCOMPARE(answerer->boxes[1].icon, QMessageBox::Critical);
            QVERIFY2(answerer->boxes[1].text.startsWith(
                         QStringLiteral("計測データをアーカイブに追加できませんでした\n")),
                     qPrintable(answerer->boxes[1].text));
            QVERIFY2(answerer->boxes[1].text.contains(ownersArchive), qPrintable(answerer->boxes[1].text));
            QVERIFY(QFileInfo(ownersArchive).isFile());
            QVERIFY(!notice->isVisible());
            return;
        }
        // The archive holds the old hour and every record of the files just written, read from both ends.
        for (int k = 0; k < HistoryKindCount; ++k) {
            const QStringList files =
                QDir(out.path()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
            QCOMPARE(files.size(), 3);
            QList<QByteArray> written;
            for (const QString& name : files) {
                HistoryFileData data;
                QString error;
                QVERIFY2(readHistoryFile(QDir(out.path()).filePath(name), &data, &error), qPrintable(error));
                if (data.kind == HistoryKind(k)) written = data.records.lines;
            }
            QVERIFY(!written.isEmpty());
            const ArchiveResult view = readArchiveView(ownersArchive);
            QVERIFY2(view.ok, qPrintable(view.error));
            QList<QByteArray> expected = written;
            if (k == HistoryHourly) expected.prepend(oldHour);
            QCOMPARE(view.kinds[size_t(k)].lines, expected);
        }
        // Up to date now: the status line no longer says it is old.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), kWaitMs);
        QCOMPARE(notice->text(), QString());
    }

    void closeDuringDownload() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QSignalSpy closed(w(), &TfrmMain::closed);
        QVERIFY(startDownload(0));
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 1 && w()->ProgressPercent > 0, kWaitMs);
        closeBox();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
        // The unit takes the last lines in on its own side of the cable.
        const auto lastThree = [] {
            const QList<QByteArray> lines = unit().receivedLines();
            return lines.mid(lines.size() - 3);
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastThree(), (QList<QByteArray>{"X", "DN", "K"}), kWaitMs);
        QVERIFY(!w()->isVisible());
        QCOMPARE(answerer->texts(), QStringList{kAsk});
    }

    void shortcutsOpenAndQuit() {
        const QSize size(1280, 720);
        answerer->paths << photoFile(size);
        QVERIFY(activate(w()));
        key(w(), Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(w()->ImageWidth, size.width(), kWaitMs);
        // The size menu by its mnemonic.
        QVERIFY(activate(w()));
        key(w(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), controls().sizeMenu(), kWaitMs);
        key(controls().sizeMenu(), Qt::Key_Escape);
        QSignalSpy closed(w(), &TfrmMain::closed);
        key(w(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
        QCOMPARE(unit().receivedLines().last(), QByteArray("K"));
    }

    void photoOnCommandLine(const StartOptions& options) {
        QTRY_COMPARE_WITH_TIMEOUT(w()->ImageWidth, 1280, kWaitMs);
        QVERIFY(controls().photoView()->isVisible());
        QVERIFY(controls().downloadButton()->isEnabled());
        // It opened after the first exchange with the unit, as the dialog would.
        QCOMPARE(unit().receivedLines().mid(0, 2), (QList<QByteArray>{"A0", "E"}));
        QVERIFY(!options.photo.isEmpty());
    }

    void badFileOnCommandLine(const StartOptions& options) {
        QTRY_COMPARE_WITH_TIMEOUT(answerer->boxes.size(), 1, kWaitMs);
        const SeenBox fromArgument = answerer->boxes.first();
        QVERIFY(controls().photoView()->isHidden());
        // The same file through the dialog gives the same message.
        answerer->boxes.clear();
        answerer->paths << options.photo;
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().openItem()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->boxes.size(), 1, kWaitMs);
        QCOMPARE(answerer->boxes.first().text, fromArgument.text);
        QCOMPARE(answerer->boxes.first().icon, fromArgument.icon);
    }

    void droppedPhoto() {
        dropFile(photoFile(QSize(1280, 720)));
        QTRY_COMPARE_WITH_TIMEOUT(w()->ImageWidth, 1280, kWaitMs);
        QVERIFY(controls().downloadButton()->isEnabled());
    }

    void busyCursorWhileWaiting() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QVERIFY(startDownload(0));
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 1 && w()->ProgressPercent > 0, kWaitMs);
        // The stop sequence's wait shows it; nothing is left busy once the window is idle again.
        bool busyInStopWait = false;
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] {
            const QCursor* c = QApplication::overrideCursor();
            busyInStopWait = busyInStopWait || (c && c->shape() == Qt::WaitCursor);
        });
        sample.start(5);
        QVERIFY(click(controls().stopButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(),
                                  (QStringList{kAsk, QStringLiteral("ダウンロードを中断しました")}), kWaitMs);
        QVERIFY(busyInStopWait);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::overrideCursor() == nullptr, kWaitMs);

        // A mode query on a silent unit: the window holds input back until the time-out, with the busy
        // cursor. The unit looks while the window waits for it (it answers nothing, so the wait lasts).
        answerer->boxes.clear();
        QList<QByteArray> seenBusy;
        unit().setLineObserver([&](const QByteArray& line) {
            const QCursor* c = QApplication::overrideCursor();
            if (c && c->shape() == Qt::WaitCursor) seenBusy << line;
        });
        unit().injectFault(UnitFault::Stall, 0);
        QVERIFY(click(controls().downloadButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->boxes.size(), 1, kWaitMs);
        unit().setLineObserver({});
        QCOMPARE(seenBusy, QList<QByteArray>{"A1"});
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void toolWindow() {
        const ToolWindowTesting t = program->tool->testing();
        QVERIFY(program->tool->isVisible());
        // One drawing command from the first page: a filled rectangle.
        QTabBar* tabs = t.pages()->tabBar();
        QVERIFY(click(tabs, tabs->tabRect(0).center()));
        QTRY_COMPARE_WITH_TIMEOUT(t.pages()->currentIndex(), 0, kWaitMs);
        QVERIFY(click(t.filled()));
        QVERIFY(click(t.rectangle().x2));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), kWaitMs);
        QWidget* list = QApplication::activePopupWidget()->focusWidget();
        QVERIFY(list);
        QTest::keyClicks(list, "100");
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(t.rectangle().x2->currentText(), QStringLiteral("100"), kWaitMs);
        const QColor before = unit().screenImage().pixelColor(50, 0);
        QVERIFY(click(t.rectangleButton()));
        QTRY_VERIFY_WITH_TIMEOUT(unit().screenImage().pixelColor(50, 0) != before, kWaitMs);
        QVERIFY(!t.commandHistory()->toPlainText().trimmed().isEmpty());

        // A part write from the second page, its picture chosen by typing the path.
        QVERIFY(click(tabs, tabs->tabRect(1).center()));
        QTRY_COMPARE_WITH_TIMEOUT(t.pages()->currentIndex(), 1, kWaitMs);
        const QString part = qEnvironmentVariable("KESTROVA_DATA_DIR") + "/parts/0.bmp";
        answerer->paths << part;
        int toolBarAtBox = -1;
        answerer->onBox = [&](const SeenBox&) {
            toolBarAtBox = program->tool->barProgress->isVisible() ? program->tool->barProgress->value() : -1;
        };
        QVERIFY(click(t.writePartButton()));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), QStringList{QStringLiteral("ダウンロード完了しました")},
                                  kWaitMs);
        QCOMPARE(answerer->boxes[0].title, QStringLiteral("GUI設計ツール"));
        QCOMPARE(toolBarAtBox, 100);
        answerer->onBox = nullptr;
        QCOMPARE(unit().flashPart(0), wireBytes(QImage(part)));

        // The capture, into the current folder.
        QFile::remove("0000.bmp");
        QTRY_VERIFY_WITH_TIMEOUT(t.captureButton()->isEnabled(), kWaitMs); // the write's job has ended
        QVERIFY(click(t.captureButton()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo("0000.bmp").size() == 614466, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(t.captureButton()->isEnabled(), kWaitMs);
        QCOMPARE(t.captureNumber()->text(), QStringLiteral("0000"));
    }

    // The history window from the file menu: an archive folder chosen by typing its path, the range changed
    // through the range box's popup, the chart exported as PNG through the export and save dialogs.
    void historyWindow() {
        QTemporaryDir archive, out;
        const auto keyed = [](HistoryKind kind, const QList<QByteArray>& lines) {
            KeyedLines k;
            for (const QByteArray& line : lines) {
                k.keys.append(*historyRecordKey(kind, line));
                k.lines.append(line);
            }
            return k;
        };
        QList<QByteArray> hours, days;
        for (QDate d(2024, 4, 1); d <= QDate(2024, 5, 31); d = d.addDays(1)) {
            for (int h = 0; h < 24; ++h)
                hours.append(QStringLiteral("%1,%2,%3,%4,1.00,0.50,0.50,0.00,0.00,0.0,0.0")
                                 .arg(d.year())
                                 .arg(d.month())
                                 .arg(d.day())
                                 .arg(h)
                                 .toLatin1());
            days.append(QStringLiteral("%1,%2,%3,24.00,12.00,12.00,0.00,0.00,0.0,0.0")
                            .arg(d.year())
                            .arg(d.month())
                            .arg(d.day())
                            .toLatin1());
        }
        QVERIFY(mergeIntoArchive(archive.path(), {{HistoryHourly, keyed(HistoryHourly, hours)},
                                                  {HistoryDaily, keyed(HistoryDaily, days)}})
                    .ok);

        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().historyItem()));
        HistoryWindow* history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = w()->findChild<HistoryWindow*>()) && history->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        answerer->paths << archive.path();
        QVERIFY(click(history->findChild<QPushButton*>("btnOpenFolder")));
        // The archive is one database.
        QTRY_COMPARE_WITH_TIMEOUT(history->data().files().size(), 1, kWaitMs);
        QCOMPARE(answerer->dialogTitles, QStringList{QStringLiteral("フォルダを指定してください")});
        QCOMPARE(historyKeyText(HistoryHourly, history->rangeFirst()), QStringLiteral("2024-04-01 00:00"));
        QCOMPARE(historyKeyText(HistoryHourly, history->rangeLast()), QStringLiteral("2024-05-31 23:00"));

        // 期間: 1か月, picked from the box's popup by the keyboard: the newest month.
        auto* range = history->findChild<QComboBox*>("cmbRange");
        QVERIFY(click(range));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), kWaitMs);
        QWidget* list = QApplication::activePopupWidget()->focusWidget();
        QVERIFY(list);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(range->currentIndex(), int(HistoryWindow::MonthRange), kWaitMs);
        QCOMPARE(historyKeyText(HistoryHourly, history->rangeFirst()), QStringLiteral("2024-05-01 00:00"));
        QCOMPARE(history->findChild<QTableWidget*>("tblTotals")->item(1, 0)->text(),
                 QStringLiteral("744.00"));

        // 書き出し: the export dialog's PNG at its default size (1920 x 1080 at a pixel ratio of 2), the file
        // named by typing it.
        const QString png = out.filePath("may.png");
        answerer->paths << png;
        QVERIFY(click(history->findChild<QPushButton*>("btnExport")));
        ExportDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = history->findChild<ExportDialog*>()) && dialog->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->findChild<QComboBox*>("cmbFormat")->currentText(), QStringLiteral("PNG 画像"));
        QVERIFY(click(dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(png).size() > 0, kWaitMs);
        QCOMPARE(answerer->dialogTitles.last(), QStringLiteral("書き出し"));
        const QImage image(png);
        QCOMPARE(image.size(), QSize(3840, 2160));
        int solar = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                solar += image.pixel(x, y) == qRgb(0xF2, 0xA9, 0x00);
        QVERIFY2(solar > 100, qPrintable(QString::number(solar)));
        QVERIFY(answerer->boxes.isEmpty());
    }

    // The status bar's bar follows the download. With block `dropBlock` lost (0: none) it stands where the
    // stream stopped: at the last thousand pixels before that block, as a share of the 640 x 360.
    void progressBar(int dropBlock) {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QVERIFY(!w()->barProgress->isVisible());
        if (dropBlock) unit().injectFault(UnitFault::DropBlockReply, dropBlock);
        QList<int> seen;
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] {
            if (w()->barProgress->isVisible() && (seen.isEmpty() || seen.last() != w()->barProgress->value()))
                seen << w()->barProgress->value();
        });
        sample.start(5);
        int atBox = -1;
        answerer->onBox = [&](const SeenBox& box) {
            if (box.text != kAsk) atBox = w()->barProgress->isVisible() ? w()->barProgress->value() : -1;
        };
        QVERIFY(startDownload(0));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->boxes.size(), 2, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        sample.stop();
        const int pixels = dropBlock ? dropBlock * 128 / 1000 * 1000 : 640 * 360;
        QCOMPARE(atBox, pixels * 100 / (640 * 360));
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()), qPrintable(QDebug::toString(seen)));
        QVERIFY2(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 100; }),
                 qPrintable(QDebug::toString(seen)));
        QVERIFY(!w()->barProgress->isVisible());
        if (!dropBlock) QVERIFY(unit().slotOccupied(1));
    }

    // 中断 is taken at once: it goes off, the status line counts the wait down, the pointer is busy.
    void stopTakenAtOnce() {
        const QSize size(1280, 720);
        linkSettings().stopWaitMs = 2500;
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QVERIFY(startDownload(0));
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 1 && w()->ProgressPercent > 0, kWaitMs);
        QLabel* line = w()->stopNotice->line();
        QVERIFY(!line->isVisible());
        QVERIFY(click(controls().stopButton()));
        // Nothing is waited for: the state is there as the click returns.
        QVERIFY(!controls().stopButton()->isEnabled());
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("中断しています… あと 3 秒"));
        QVERIFY(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        QVERIFY(controls().stopButton()->toolTip().contains(QStringLiteral("Esc")));
        // The seconds go down while the unit settles; 中断 stays off. The wait runs events: a timer watches.
        QList<int> seconds;
        bool stopStayedOff = true;
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] {
            const QString text = line->text();
            const int s = text.section(QStringLiteral("あと "), 1).section(' ', 0, 0).toInt();
            if (line->isVisible() && text.startsWith(QStringLiteral("中断しています… あと ")) &&
                (seconds.isEmpty() || seconds.last() != s))
                seconds << s;
            stopStayedOff = stopStayedOff && !controls().stopButton()->isEnabled();
        });
        sample.start(20);
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(),
                                  (QStringList{kAsk, QStringLiteral("ダウンロードを中断しました")}), kWaitMs);
        sample.stop();
        QVERIFY(stopStayedOff);
        // Counted from 3 when the stop is taken and again when the unit's settling time begins (on a busy
        // machine a second may pass between the two); from there it goes down.
        const QList<int> count = seconds.mid(seconds.lastIndexOf(3));
        QVERIFY2(seconds.value(0) == 3 && count.size() >= 2 && count.last() <= 1 &&
                     std::is_sorted(count.rbegin(), count.rend()),
                 qPrintable(QDebug::toString(seconds)));
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0 && !line->isVisible(), kWaitMs);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(unit().receivedLines().last(), QByteArray("DN"), kWaitMs);
    }

    // Ctrl+Q during a download closes as the close box does: the unit gets "X", "DN" and "K".
    void quitKeyDuringDownload() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QSignalSpy closed(w(), &TfrmMain::closed);
        QVERIFY(startDownload(0));
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 1 && w()->ProgressPercent > 0, kWaitMs);
        QVERIFY(activate(w()));
        key(w(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, kWaitMs);
        const auto lastThree = [] {
            const QList<QByteArray> lines = unit().receivedLines();
            return lines.mid(lines.size() - 3);
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastThree(), (QList<QByteArray>{"X", "DN", "K"}), kWaitMs);
        QVERIFY(!unit().slotOccupied(1));
        QCOMPARE(answerer->texts(), QStringList{kAsk});
    }

    // Tab to slot 3, Space, then Ctrl+D: the photo goes into slot 3. Alt+1 chooses slot 1.
    void slotByKeyboard() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        const QStringList tips = {
            "開く (Ctrl+O)",  "範囲選択 (Ctrl+R)", "ダウンロード (Ctrl+D)",  "中断 (Esc)",
            "画像削除 (Del)", "メモリ情報 (F5)",   "計測データ取得 (Ctrl+U)"};
        for (const QString& name : TfrmMain::ButtonNames)
            QVERIFY2(tips.contains(w()->buttonByName(name)->toolTip()), qPrintable(name));
        QVERIFY(activate(w()));
        QLabel* third = w()->slotPicture(2, false);
        const QImage unfocused = third->grab().toImage();
        for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != third; ++tabs)
            key(w(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), third);
        // The focus shows on the slot.
        QTRY_VERIFY_WITH_TIMEOUT(third->grab().toImage() != unfocused, kWaitMs);
        unit().clearReceivedLines();
        key(w(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(w()->slotMark(2)->isVisible(), kWaitMs);
        QCOMPARE(unit().receivedLines(), (QList<QByteArray>{"E", "V9"}));
        answerer->answers << QMessageBox::Yes;
        key(w(), Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        QVERIFY(unit().slotOccupied(3));
        QVERIFY(!unit().slotOccupied(1) && !unit().slotOccupied(2) && !unit().slotOccupied(4));
        QVERIFY(activate(w()));
        key(w(), Qt::Key_1, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(w()->slotMark(0)->isVisible() && !w()->slotMark(2)->isVisible(), kWaitMs);
        QCOMPARE(unit().receivedLines().last(), QByteArray("V9"));
    }

    // Offline: the history needs no unit and opens from the file menu; 開く is off as the connection says.
    void offlineHistory() {
        QCOMPARE(controls().connectionState()->text(), QStringLiteral("オフライン"));
        // Activated offline, the window asks for the unit; Cancel leaves it offline.
        QVERIFY(activate(w()));
        QTRY_VERIFY_WITH_TIMEOUT(!answerer->boxes.isEmpty() && !QApplication::activeModalWidget(), kWaitMs);
        QCOMPARE(answerer->boxes.first().text, QStringLiteral("本体と接続してください"));
        QVERIFY(!controls().openItem()->isEnabled());
        QVERIFY(controls().exitItem()->isEnabled());
        QVERIFY(activate(w()));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().historyItem()));
        HistoryWindow* history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = w()->findChild<HistoryWindow*>()) && history->isVisible(),
                                 kWaitMs);
    }

    // Whatever the screen: the window lies in the available area, every control can be scrolled into view,
    // and the virtual unit's panel covers none of them. Where the window fits, nothing scrolls.
    void smallScreen() {
        const QRect avail = w()->screen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(avail.contains(w()->frameGeometry()), kWaitMs);
        // The window decides before a window manager has framed it: with room for any title bar it stays as
        // it is, without room even for the bare window it scrolls; in between it depends on the frame.
        const int bars = w()->menuBar()->height() + w()->statusBar()->height();
        const QSize natural(978, 682 + bars);
        const QSize anyFrame(16, 64);
        QScrollArea* scroller = w()->contentScroller();
        if (avail.width() >= natural.width() + anyFrame.width() &&
            avail.height() >= natural.height() + anyFrame.height()) {
            QVERIFY(!scroller);
            QCOMPARE(w()->size(), natural);
        }
        if (avail.width() < natural.width() || avail.height() < natural.height()) QVERIFY(scroller);

        // A control is reachable when it is on the screen, inside what the window shows, and on top there;
        // otherwise this says why.
        const auto unreachable = [&](QWidget* c) -> QString {
            const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
            const QRect shown =
                scroller && scroller->isAncestorOf(c)
                    ? QRect(scroller->viewport()->mapToGlobal(QPoint(0, 0)), scroller->viewport()->size())
                    : QRect(w()->mapToGlobal(QPoint(0, 0)), w()->size());
            QWidget* hit = QApplication::widgetAt(r.center());
            if (!avail.contains(r) || !shown.contains(r) || !hit || (hit != c && !c->isAncestorOf(hit)))
                return c->objectName() + QDebug::toString(r) + " shown " + QDebug::toString(shown) + " hit " +
                       (hit ? hit->objectName() : QStringLiteral("none"));
            return {};
        };
        QList<QWidget*> top;
        for (const QString& name : TfrmMain::ButtonNames)
            top << w()->buttonByName(name);
        for (int n = 0; n < 4; ++n)
            top << w()->slotPicture(n, false);
        top << controls().connectionState();
        for (QWidget* c : top)
            QVERIFY2(unreachable(c).isEmpty(), qPrintable(unreachable(c)));
        for (QWidget* c : {static_cast<QWidget*>(w()->lblSendArea), static_cast<QWidget*>(w()->menuBar())})
            QVERIFY2(unreachable(c).isEmpty(), qPrintable(unreachable(c)));

        // The panel stays off the menu, the buttons and the status line; its screen keeps 4:3.
        QVERIFY(program->panel);
        QTRY_VERIFY_WITH_TIMEOUT(program->panel->isVisible() && panelOnScreen(), kWaitMs);
        const QRect panel = program->panel->frameGeometry();
        const QRect topBand(
            w()->mapToGlobal(QPoint(0, 0)),
            QSize(w()->width(), w()->menuBar()->height() + controls().buttonPanel()->height()));
        const QRect status(w()->statusBar()->mapToGlobal(QPoint(0, 0)), w()->statusBar()->size());
        QVERIFY2(!panel.intersects(topBand) && !panel.intersects(status),
                 qPrintable(QDebug::toString(panel) + QDebug::toString(topBand) + QDebug::toString(status)));
        const QSize screenView = program->panel->findChild<QLabel*>("lblScreen")->size();
        QCOMPARE(screenView.width() * 3, screenView.height() * 4);

        // The lower part of the view comes into sight with the scroll bar, as a user pulls it.
        if (!scroller) return;
        QScrollBar* bar = scroller->verticalScrollBar();
        QVERIFY(bar->isVisible());
        for (int clicks = 0; clicks < 20 && bar->value() < bar->maximum(); ++clicks)
            QVERIFY(click(bar, QPoint(bar->width() / 2, bar->height() - bar->width() - 2)));
        QCOMPARE(bar->value(), bar->maximum());
        const QPoint viewBottom = controls().photoScroller()->mapToGlobal(
            QPoint(controls().photoScroller()->width() / 2, controls().photoScroller()->height() - 1));
        QVERIFY(QRect(scroller->viewport()->mapToGlobal(QPoint(0, 0)), scroller->viewport()->size())
                    .contains(viewBottom));
        QVERIFY(avail.contains(viewBottom));
    }

    // A second photo opened (Ctrl+O, or dropped) while the view is scrolled: the frame is at that photo's top
    // left, where the view shows it and the status line says, and that is what the unit gets.
    void frameAfterNewPhoto(bool dropped) {
        const QSize first(1280, 720), second(1600, 900);
        QVERIFY(openPhotoThroughMenu(photoFile(first), first));
        QVERIFY(click(controls().frameButton()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().sendFrame()->isVisible(), kWaitMs);
        // The user pages the view right and down in the scroll bars' troughs.
        QScrollBar* h = controls().photoScroller()->horizontalScrollBar();
        QScrollBar* v = controls().photoScroller()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(h->isVisible() && v->isVisible(), kWaitMs);
        QVERIFY(click(h, QPoint(h->width() - 3 * h->height(), h->height() / 2)));
        QVERIFY(click(v, QPoint(v->width() / 2, v->height() - 3 * v->width())));
        QTRY_VERIFY_WITH_TIMEOUT(h->value() > 0 && v->value() > 0, kWaitMs);
        const QString path = photoFile(second);
        if (dropped) {
            dropFile(path);
        } else {
            answerer->paths << path;
            QVERIFY(activate(w()));
            key(w(), Qt::Key_O, Qt::ControlModifier);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w()->ImageWidth, second.width(), kWaitMs);
        QCOMPARE(h->value(), 0);
        QCOMPARE(v->value(), 0);
        QCOMPARE(w()->lblSendArea->text(), sendArea(QPoint(0, 0)));
        // On the screen: the frame's corner is the view's.
        QCOMPARE(controls().sendFrame()->mapToGlobal(QPoint(0, 0)),
                 controls().photoScroller()->viewport()->mapToGlobal(QPoint(0, 0)));
        QVERIFY(startDownload(1));
        QTRY_COMPARE_WITH_TIMEOUT(answerer->texts(), (QStringList{kAsk, kDone}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(TransferRunning == 0, kWaitMs);
        QCOMPARE(unit().slotPhoto(2), wireBytes(QImage(path).copy(QRect(0, 0, 640, 360))));
    }

    // Tab around the window and back to the view: nothing scrolls, the frame stays; wherever the photo area
    // has the keys, an arrow moves the frame, never the view.
    void frameThroughTab() {
        const QSize size(1280, 720);
        QVERIFY(openPhotoThroughMenu(photoFile(size), size));
        QVERIFY(click(controls().frameButton()));
        QTRY_VERIFY_WITH_TIMEOUT(controls().sendFrame()->isVisible(), kWaitMs);
        QVERIFY(activate(w()));
        QVERIFY(click(controls().sendFrame(), controls().sendFrame()->rect().center()));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), controls().photoView(), kWaitMs);
        key(w(), Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(w()->lblSendArea->text(), sendArea(QPoint(0, 1)), kWaitMs);
        QScrollBar* h = controls().photoScroller()->horizontalScrollBar();
        QScrollBar* v = controls().photoScroller()->verticalScrollBar();
        QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        QPoint frame(0, 1);
        int tabs = 0;
        do {
            key(w(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QCOMPARE(QPoint(h->value(), v->value()), QPoint(0, 0));
            QCOMPARE(w()->lblSendArea->text(), sendArea(frame));
            if (focus == controls().photoScroller() || controls().photoScroller()->isAncestorOf(focus)) {
                key(w(), Qt::Key_Right);
                frame += QPoint(1, 0);
                QTRY_COMPARE_WITH_TIMEOUT(w()->lblSendArea->text(), sendArea(frame), kWaitMs);
                QCOMPARE(QPoint(h->value(), v->value()), QPoint(0, 0));
            }
        } while (QApplication::focusWidget() != controls().photoView() && ++tabs < 40);
        QVERIFY2(tabs > 0 && tabs < 40, qPrintable(QString::number(tabs)));
        key(w(), Qt::Key_Right, Qt::ShiftModifier);
        frame += QPoint(10, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w()->lblSendArea->text(), sendArea(frame), kWaitMs);
        QCOMPARE(w()->framePos() - w()->viewPos(), frame);
        QCOMPARE(QPoint(h->value(), v->value()), QPoint(0, 0));
    }

    // Through the 開く dialog's "すべてのファイル": a JPEG whatever its name is said to be, or without one.
    void openAnyName(const QString& name) {
        const QString path = dir.filePath(name);
        QVERIFY(openPhotoThroughMenu(path, QSize(1280, 720)));
        QVERIFY(answerer->boxes.isEmpty());
        const QStringList filters = answerer->dialogFilters.value(0);
        QCOMPARE(filters.value(filters.size() - 1), QStringLiteral("すべてのファイル (*)"));
        // Between the first (every photo) and that one, each photo format of the table by its label, with
        // its extensions in both cases.
        const std::vector<ImageFormat> photos = photoFormats();
        QCOMPARE(filters.size(), qsizetype(photos.size()) + 2);
        for (size_t i = 0; i < photos.size(); ++i) {
            QStringList patterns;
            for (const QString& e : imageFormatInfo(photos[i]).extensions)
                patterns << "*." + e << "*." + e.toUpper();
            QCOMPARE(filters[qsizetype(i) + 1],
                     QStringLiteral("%1 (%2)").arg(QString::fromUtf8(imageFormatInfo(photos[i]).dialogLabel),
                                                   patterns.join(' ')));
        }
        QCOMPARE(
            controls().photoView()->picture(),
            QImage(photoFile(QSize(1280, 720))).convertToFormat(controls().photoView()->picture().format()));
    }

    // The least of `others` a frame of `size` can cover inside `avail`, over every position: each pixel
    // of the area counted once into a summed-area table.
    static qint64 leastCoverAnywhere(QSize size, QRect avail, const QList<QRect>& others) {
        const int width = avail.width(), height = avail.height();
        std::vector<qint64> sum(size_t(width + 1) * (height + 1), 0);
        const auto at = [&](int x, int y) -> qint64& { return sum[size_t(y) * (width + 1) + x]; };
        for (int y = 0; y < height; ++y) {
            qint64 row = 0;
            for (int x = 0; x < width; ++x) {
                const QPoint p = avail.topLeft() + QPoint(x, y);
                row +=
                    std::any_of(others.begin(), others.end(), [&](const QRect& o) { return o.contains(p); });
                at(x + 1, y + 1) = at(x + 1, y) + row;
            }
        }
        qint64 best = -1;
        for (int y = 0; y + size.height() <= height; ++y)
            for (int x = 0; x + size.width() <= width; ++x) {
                const qint64 c = at(x + size.width(), y + size.height()) - at(x, y + size.height()) -
                                 at(x + size.width(), y) + at(x, y);
                if (best < 0 || c < best) best = c;
            }
        return best;
    }

    // A window's frame as the program places it: before a window manager has framed it, with the title bar
    // and borders it assumes.
    static QRect assumedFrame(const QWidget* w) {
        return QRect(w->pos(), w->size().grownBy(frameMargins(w)));
    }

    // Every window the program opens (main, the virtual unit's panel, the tool with --tool, the history
    // window from the file menu) lies inside the available area. The panel lies beside the main window
    // wherever 300 pixels of width and 700 of height are free there, else over the photo view only; the
    // tool and the history window cover no more of the windows open before them than the screen makes them.
    void windowsPlaced() {
        const QRect avail = w()->screen()->availableGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(program->panel->isVisible() && program->tool->isVisible(), kWaitMs);
        const QRect main = assumedFrame(w()), panel = assumedFrame(program->panel),
                    tool = assumedFrame(program->tool);
        const int room = std::max(avail.right() - main.right(), main.left() - avail.left()) - 8;
        const bool beside = room >= 300 && avail.height() >= 700;
        const auto where = [&] {
            return QDebug::toString(avail) + " main " + QDebug::toString(main) + " panel " +
                   QDebug::toString(panel) + " tool " + QDebug::toString(tool);
        };
        for (const QRect& r : {main, panel, tool})
            QVERIFY2(avail.contains(r), qPrintable(where()));
        if (beside) {
            QVERIFY2(!panel.intersects(main), qPrintable(where()));
        } else {
            const QRect view(controls().photoScroller()->viewport()->mapToGlobal(QPoint(0, 0)),
                             controls().photoScroller()->viewport()->size());
            QVERIFY2(view.contains(panel), qPrintable(where() + " view " + QDebug::toString(view)));
        }
        QCOMPARE(coveredArea(tool, {main, panel}), leastCoverAnywhere(tool.size(), avail, {main, panel}));

        // Its first opening: where an earlier row left it is kept otherwise.
        userSettings()->remove(QStringLiteral("history/geometry"));
        QVERIFY(activate(w()));
        QVERIFY(chooseMenuItem(w()->menuBar(), controls().fileMenu(), controls().historyItem()));
        HistoryWindow* history = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((history = w()->findChild<HistoryWindow*>()) && history->isVisible(),
                                 kWaitMs);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        const QRect hist = assumedFrame(history);
        QVERIFY2(avail.contains(hist), qPrintable(where() + " history " + QDebug::toString(hist)));
        QCOMPARE(coveredArea(hist, {main, panel, tool}),
                 leastCoverAnywhere(hist.size(), avail, {main, panel, tool}));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir::setCurrent(dir.path())); // captures land here
        useTemporarySettings();
        installFontSubstitutions();
        QVERIFY2(installQtTranslation(*qApp), "Qt's Japanese translation (qt6-translations-l10n) is missing");
        registerLinkBackends();
        registerSimBackend();
        linkSettings().replyTimeoutMs = 400;
        linkSettings().stopWaitMs = kStopWaitMs;
        linkSettings().closeWaitMs = 100;
        for (QSize s : {QSize(5120, 2880), QSize(5119, 2880), QSize(2560, 1440), QSize(2559, 1440),
                        QSize(1280, 720), QSize(1279, 720), QSize(640, 360), QSize(1600, 900)})
            QVERIFY(patterned(s).save(photoFile(s), "JPG", 95));
        for (const char* name : {"mixed.Jpg", "camera.jfif", "no-extension"})
            QVERIFY(QFile::copy(photoFile(QSize(1280, 720)), dir.filePath(name)));
        QVERIFY(fixture::save(dir.filePath("phone.heic"), fixture::heic(patterned(QSize(1280, 720)))));
        QFile bad(dir.filePath("notes.jpg"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not a picture\n") > 0);
    }
    void init() {
        answerer = std::make_unique<DialogAnswerer>();
        linkSettings().stopWaitMs = kStopWaitMs; // a row may lengthen it to watch it count down
    }
    void cleanup() {
        if (program && program->main) {
            if (w()->isVisible()) closeBox();
            QTRY_VERIFY_WITH_TIMEOUT(!w()->isVisible() && TransferRunning == 0, kWaitMs);
        }
        program.reset();
        answerer.reset();
    }

    void journeys_data() {
        QTest::addColumn<int>("journey");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("step"); ///< zoom item 0..4 (12.5 % .. 200 %)
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("view");
        auto row = [](const char* name, Journey j, QSize photo = {}, int step = 0, const QString& text = {},
                      QSize view = {}) { QTest::newRow(name) << int(j) << photo << step << text << view; };
        row("start online", StartOnline);
        row("open a photo through the file menu", OpenThroughFileMenu);
        row("zoom 12.5%", Zoom, {5120, 2880}, 0, {}, {640, 360});
        row("zoom 12.5% refused", Zoom, {5119, 2880}, 0,
            QStringLiteral("画像サイズが5120×2880未満のデータは12.5%に縮小できません"));
        row("zoom 25%", Zoom, {2560, 1440}, 1, {}, {640, 360});
        row("zoom 25% refused", Zoom, {2559, 1440}, 1,
            QStringLiteral("画像サイズが2560×1440未満のデータは25%に縮小できません"));
        row("zoom 50%", Zoom, {1280, 720}, 2, {}, {640, 360});
        row("zoom 50% refused", Zoom, {1279, 720}, 2,
            QStringLiteral("画像サイズが1280×720未満のデータは縮小できません"));
        row("zoom 100%", Zoom, {640, 360}, 3, {}, {640, 360});
        row("zoom 200%", Zoom, {640, 360}, 4, {}, {1280, 720});
        row("drag the frame and download it", DragFrameAndDownload);
        row("HEIC at 200 %, unit's colours, dithered download", HeicInUnitColoursDithered);
        row("download: unit busy at the end, not stored", DownloadNotStored, {}, 0, "busy");
        row("download: cable pulled after A0, not stored", DownloadNotStored, {}, 0, "cable");
        row("download: DN taken but the photo not kept", DownloadNotStored, {}, 0, "ignore-dn");
        row("download: block 5 refused", DownloadNotStored, {}, 0, "refuse");
        row("select, show, delete a slot", SelectShowDeleteSlot);
        row("history into a folder", HistoryIntoFolder);
        row("history into a folder and the owner's archive", HistoryIntoArchive);
        row("history: the owner's archive cannot be written", HistoryIntoArchive, {}, 0, "blocked");
        row("close box during a download", CloseDuringDownload);
        row("Ctrl+O, Alt+S, Ctrl+Q", ShortcutsOpenAndQuit);
        row("photo on the command line", PhotoOnCommandLine);
        row("bad file on the command line", BadFileOnCommandLine);
        row("photo dropped on the window", DroppedPhoto);
        row("busy cursor while waiting", BusyCursorWhileWaiting);
        row("tool window", ToolWindow);
        row("history window: open, range, export PNG", HistoryWindowJourney);
        row("frame by keys at 50 %, downloaded", FrameByKeys, {2560, 1440}, 2, "download");
        row("frame by keys at 25 %, odd photo", FrameByKeys, {5119, 2880}, 1);
        row("frame by keys at 12.5 %, no room", FrameByKeys, {5120, 2880}, 0);
        row("first start says how to open a photo", FirstStartLine);
        row("progress bar to 100", ProgressBar);
        row("progress bar where a lost block stopped it", ProgressBar, {}, 900);
        row("stop taken at once", StopTakenAtOnce);
        row("Ctrl+Q during a download", QuitKeyDuringDownload);
        row("slot by the keyboard", SlotByKeyboard);
        row("offline: history from the file menu", OfflineHistory);
        row("small screen", SmallScreen);
        row("frame at the new photo's corner: Ctrl+O while scrolled", FrameAfterNewPhoto, {}, 0, "dialog");
        row("frame at the new photo's corner: dropped while scrolled", FrameAfterNewPhoto, {}, 0, "drop");
        row("Tab at 100 % scrolls nothing, the arrows move the frame", FrameThroughTab);
        row("open a JPEG named .Jpg", OpenAnyName, {}, 0, "mixed.Jpg");
        row("open a JPEG named .jfif", OpenAnyName, {}, 0, "camera.jfif");
        row("open a JPEG without extension", OpenAnyName, {}, 0, "no-extension");
        row("windows placed", WindowsPlaced);
        row("自動配置 puts the frame on the face, downloaded", AutoPlaceOnTheFace);
        row("切り抜いて全面 and 縦2枚を並べる shown and stored as built", FillCropAndPair);
    }
    void journeys() {
        QFETCH(int, journey);
        QFETCH(QSize, photo);
        QFETCH(int, step);
        QFETCH(QString, text);
        QFETCH(QSize, view);
        StartOptions options;
        if (journey == PhotoOnCommandLine) options.photo = photoFile(QSize(1280, 720));
        if (journey == BadFileOnCommandLine) options.photo = dir.filePath("notes.jpg");
        options.showTool = journey == ToolWindow || journey == WindowsPlaced;
        if (journey == OfflineHistory) answerer->answers << QMessageBox::Cancel << QMessageBox::Cancel;
        // The nightly job's archive, named before the window starts: its status line tells it at start.
        if (journey == HistoryIntoArchive) QVERIFY(nameOwnersArchive(text == "blocked"));
        // A link like the unit's (1 ms each way): a download lasts seconds, long enough to act during it.
        const bool unitPace =
            journey == ProgressBar || journey == StopTakenAtOnce || journey == QuitKeyDuringDownload;
        setSimLinkModel(unitPace ? SimLinkModel{1, 0} : SimLinkModel{});
        QVERIFY(startProgram(options, journey == OfflineHistory ? "tty:/nonexistent/ttyUSB9" : "sim"));
        switch (Journey(journey)) {
        case StartOnline:
            startOnline();
            break;
        case OpenThroughFileMenu:
            openThroughFileMenu();
            break;
        case Zoom:
            zoom(photo, step, text, view);
            break;
        case DragFrameAndDownload:
            dragFrameAndDownload();
            break;
        case HeicInUnitColoursDithered:
            heicInUnitColoursDithered();
            break;
        case DownloadNotStored:
            downloadNotStored(text);
            break;
        case SelectShowDeleteSlot:
            selectShowDeleteSlot();
            break;
        case HistoryIntoFolder:
            historyIntoFolder();
            break;
        case HistoryIntoArchive:
            historyIntoArchive(text == "blocked");
            break;
        case CloseDuringDownload:
            closeDuringDownload();
            break;
        case ShortcutsOpenAndQuit:
            shortcutsOpenAndQuit();
            break;
        case PhotoOnCommandLine:
            photoOnCommandLine(options);
            break;
        case BadFileOnCommandLine:
            badFileOnCommandLine(options);
            break;
        case DroppedPhoto:
            droppedPhoto();
            break;
        case BusyCursorWhileWaiting:
            busyCursorWhileWaiting();
            break;
        case ToolWindow:
            toolWindow();
            break;
        case HistoryWindowJourney:
            historyWindow();
            break;
        case FrameByKeys:
            frameByKeys(photo, step, text == "download");
            break;
        case FirstStartLine:
            firstStartLine();
            break;
        case ProgressBar:
            progressBar(step);
            break;
        case StopTakenAtOnce:
            stopTakenAtOnce();
            break;
        case QuitKeyDuringDownload:
            quitKeyDuringDownload();
            break;
        case SlotByKeyboard:
            slotByKeyboard();
            break;
        case OfflineHistory:
            offlineHistory();
            break;
        case SmallScreen:
            smallScreen();
            break;
        case FrameAfterNewPhoto:
            frameAfterNewPhoto(text == "drop");
            break;
        case FrameThroughTab:
            frameThroughTab();
            break;
        case OpenAnyName:
            openAnyName(text);
            break;
        case WindowsPlaced:
            windowsPlaced();
            break;
        case AutoPlaceOnTheFace:
            autoPlaceOnTheFace();
            break;
        case FillCropAndPair:
            fillCropAndPair();
            break;
        }
    }
};

QTEST_MAIN(TestUserJourneys)
#include "tst_userjourneys.moc"

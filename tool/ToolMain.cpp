#include "ToolMain.h"

#include "Cp932.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "JobProgress.h"
#include "MainWindowForTool.h"
#include "MemoLines.h"
#include "PartWrite.h"
#include "ScreenFit.h"
#include "ToolJobs.h"
#include "ui_ToolMain.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyle>
#include <QTime>
#include <QToolButton>

TfrmtoolMain* frmtoolMain = nullptr;

const QString TfrmtoolMain::ToolCaption = QStringLiteral("GUI設計ツール");

namespace {
// The containers of everything that sends a command; the stop button and the logs stay outside.
const char* const kCommandContainers[] = {
    "grpString",     "grpIcon", "grpParts",    "grpArrow",    "grpIllust",   "grpLargeNum",  "grpLargeChr",
    "grpLargeNumEx", "grpLine", "grpEllipse",  "grpRect",     "grpHistList", "grpHistGraph", "grpFixed",
    "grpIconRead",   "pnlMisc", "pnlBatch",    "grpImgParts", "grpHw",       "grpIconW",     "grpMIconW",
    "grpFont",       "grpVPic", "pnlWriteAll", "pnlReadouts", "grpCap"};

// last is included when the steps land on it: numbers(0, 624, 16) gives 40 entries, "0" to "624".
// step must be above zero or the loop does not end.
QStringList numbers(int first, int last, int step) {
    QStringList out;
    for (int v = first; v <= last; v += step)
        out << QString::number(v);
    return out;
}

// A list model of its own per list: quick to build for the 26 lists of up to 640 numbers.
void fill(QComboBox* list, const QStringList& items) {
    list->clear();
    // The list is the model's parent, so the model is freed with it.
    list->setModel(new QStringListModel(items, list));
    // Starts on the first entry, so handlers that use currentIndex as a value begin with 0 and not
    // -1.
    list->setCurrentIndex(0);
}
} // namespace

TfrmtoolMain::TfrmtoolMain(MainWindowForTool* main, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TfrmtoolMain>()), main_(main) {
    // Has to come first: the code below reaches the widgets through ui or finds them by object
    // name.
    ui->setupUi(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(1065, 689);

    // The kind lists are narrow in their rows; their drop-downs show the whole names.
    for (QComboBox* list :
         {ui->cmbImgPart2, ui->cmbArrowKind, ui->cmbillust, ui->cmbLargeNum, ui->cmbLargeChr})
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 2 * list->view()->frameWidth() +
                                      24);

    setSwatch(ui->pnlColorF, Qt::white);
    setSwatch(ui->pnlColorB, Qt::black);
    setSwatch(ui->pnlGraColFL, Qt::white);
    setSwatch(ui->pnlGraColFRect, Qt::white);
    setSwatch(ui->pnlGraColFCir, Qt::white);

    connect(&JobGate::instance(), &JobGate::busyChanged, this, &TfrmtoolMain::gateCommandControls);
    // The signal reports changes only, so a job already running when the window is created must be
    // applied by hand.
    gateCommandControls(JobGate::instance().busy());
    wireHistory();
    wireDrawing();
    wireCapture();
    wireToolJobs(*this);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    ui->formLayout->addWidget(status);
    // SetToolIdle uses barProgress without a check, so it may be called only from here on.
    barProgress = addJobProgress(status);
    FormCreate();
}

TfrmtoolMain::~TfrmtoolMain() {
    // The global is cleared only if it still points to this window, so another instance is left
    // registered.
    if (frmtoolMain == this) frmtoolMain = nullptr;
}

void TfrmtoolMain::FormCreate() {
    FillCoordinateLists();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred (start-up places it beside the main window), and within the available area on a screen
        // smaller than the window.
        const QRect s = screen->availableGeometry();
        const QMargins frame = frameMargins(this);
        // The window's size is fixed; on a screen too small for it, it fits the area and its pages scroll
        // (the status bar stays in sight below them).
        const QSize client =
            fittedClientSize(size(), frame, s, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        if (client != size()) {
            auto* scroller = new QScrollArea(this);
            scroller->setObjectName(QStringLiteral("scrPages"));
            scroller->setFrameShape(QFrame::NoFrame);
            scroller->setWidgetResizable(true);
            const int at = ui->formLayout->indexOf(ui->PageControl1);
            ui->formLayout->removeWidget(ui->PageControl1);
            ui->PageControl1->setMinimumSize(ui->PageControl1->minimumSizeHint());
            scroller->setWidget(ui->PageControl1);
            ui->formLayout->insertWidget(at, scroller);
            setFixedSize(client);
        }
        const QPoint centred(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
        move(keepInside(centred, size().grownBy(frame), s));
    }
    ui->txtCapNum->setText(QStringLiteral("0000"));
    CaptureNumber = 0;
    fill(ui->cmbErrNum, numbers(0, 24, 1));
}

void TfrmtoolMain::FillCoordinateLists() {
    // Text positions go in steps of 16: 40 columns up to 624 and 30 rows up to 464.
    fill(ui->cmbX, numbers(0, 624, 16));
    fill(ui->cmbY, numbers(0, 464, 16));
    const QStringList xs = numbers(0, 639, 1), ys = numbers(0, 479, 1);
    // By name: a name that is not a drop-down list is left alone.
    auto byName = [this](const QString& name, const QStringList& items) {
        if (auto* list = findChild<QComboBox*>(name)) fill(list, items);
    };
    for (int n = 1; n <= 7; ++n) {
        byName(QStringLiteral("cmbPartX%1").arg(n), xs);
        byName(QStringLiteral("cmbPartY%1").arg(n), ys);
    }
    fill(ui->cmbIconIdx, numbers(0, 39, 1));
    for (int n = 1; n <= 6; ++n) {
        byName(QStringLiteral("cmbGX%1").arg(n), xs);
        byName(QStringLiteral("cmbGY%1").arg(n), ys);
    }
}

// Works on single buttons, beside gateCommandControls, which works on their containers. Qt keeps a
// child of a disabled container disabled, so a button is usable only when both allow it.
void TfrmtoolMain::SetToolIdle(bool idle) {
    for (QWidget* w : {static_cast<QWidget*>(ui->btnWriteParts), static_cast<QWidget*>(ui->btnRead),
                       static_cast<QWidget*>(ui->btnFontWR), static_cast<QWidget*>(ui->btnSdramTest),
                       static_cast<QWidget*>(ui->btnFROM)})
        w->setEnabled(idle);
    if (idle) {
        setWindowTitle(ToolCaption);
        barProgress->hide();
    } else {
        ui->spdBtnStop->setEnabled(true);
        // Repaints at once, since a job on this thread may keep the event loop from drawing the
        // new state.
        ui->spdBtnStop->repaint();
        setWindowTitle(toolProgressText(ToolProgress.load()));
    }
    ui->btnIconAllW->setEnabled(idle);
    ui->btnIconAllR->setEnabled(idle);
    ui->btnIconAllW->repaint();
    ui->btnIconAllR->repaint();
}

// Switches the main window's menus and buttons around a transfer; without a main window it does
// nothing.
void TfrmtoolMain::EnableMainControls(bool enabled) {
    if (!main_) return;
    const MainWindowForTool::TransferControls c = main_->transferControls();
    c.mnuFile->menuAction()->setEnabled(enabled);
    c.mnuTool->menuAction()->setEnabled(enabled);
    c.mnuImgSet->menuAction()->setEnabled(enabled);
    c.spdBtnOpen->setEnabled(enabled);
    c.spdBtnDL->setEnabled(enabled);
    c.spdBtnDel->setEnabled(enabled);
    c.spdBtnFrame->setEnabled(enabled);
    // Off whichever way the others are switched: this is the main window's own stop button, not
    // the tool's.
    c.spdBtnStop->setEnabled(false);
}

void TfrmtoolMain::LogTimeStamp() {
    memoAdd(ui->Memo2, timeStampText(QTime::currentTime()));
}

void TfrmtoolMain::LogReply() {
    // The reply is kept as CP932 bytes and decoded only for display.
    if (UsbDevice) memoAdd(ui->Memo1, fromCp932(UsbDevice->ReplyText));
}

void TfrmtoolMain::LogHistory(const QString& line) {
    memoAdd(ui->memoHisto, line);
}

void TfrmtoolMain::toolMessage(const QString& text, MsgIcon icon) {
    dialogs().message(this, ToolCaption, text, icon, MsgButtons::Ok);
}

// A group that sends commands must have its object name in kCommandContainers, or it stays usable
// during a job. A name with no widget is skipped.
void TfrmtoolMain::gateCommandControls(bool busy) {
    for (const char* name : kCommandContainers)
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setEnabled(!busy);
}

void TfrmtoolMain::closeEvent(QCloseEvent* e) {
    // The transfer thread still uses this window for its progress and final report, so it must
    // stay until that is done.
    if (TransferRunning == 1) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TfrmtoolMain::setSwatch(QFrame* swatch, const QColor& color) {
    // The palette is the swatch's only store of its colour; swatchColor reads the same role back.
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, color);
    swatch->setPalette(p);
    // Without this the frame would not paint its own background, and the colour would not show.
    swatch->setAutoFillBackground(true);
}

QColor TfrmtoolMain::swatchColor(const QFrame* swatch) {
    return swatch->palette().color(QPalette::Window);
}

// A single screen part and the icon sets: the picture chosen in a file dialog, announced ("W%.2X", "IW",
// "MW") by its write job, then sent by the transfer thread's steps on this thread.
#include "FtdiUSB.h"
#include "JobGate.h"
#include "JobProgress.h"
#include "MainWindowForTool.h"
#include "PhotoLoader.h"
#include "ThtoolDL.h"
#include "ToolJobs.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

#include <QCoreApplication>

namespace {

// The unit never answered the announcement with "?": nothing was sent after it, the window is idle again.
void announcementFailed(TfrmtoolMain& w, const JobOutcome& outcome) {
    w.SetToolIdle(true);
    w.LogTimeStamp();
    showWriteFailure(w, outcome);
}

// The size of the picture the stream will send: the one shown in Image1.
QSize partPictureSize(TfrmtoolMain& w) {
    MainWindowForTool* main = w.mainWindow();
    return main ? main->image1Picture().size() : QSize();
}

} // namespace

void ShowPartPicture(TfrmtoolMain& w, const QImage& picture) {
    if (MainWindowForTool* main = w.mainWindow()) main->showInImage1(picture);
}

bool LoadPartPicture(TfrmtoolMain& w) {
    if (!w.OpenDialog1.Execute(&w)) return false;
    w.PictureChosen = 1;
    // A JPEG keeps the size it is stored at: an EXIF turn would change the size the unit expects.
    const LoadedPicture loaded = loadPicture(w.OpenDialog1.FileName, PictureUse::Part);
    if (!loaded.ok()) {
        w.toolMessage(loaded.error, loaded.tooLarge ? MsgIcon::Warning : MsgIcon::Error);
        return false;
    }
    ShowPartPicture(w, loaded.image);
    return true;
}

void btnWritePartsClick(TfrmtoolMain& w) {
    if (!UsbDevice) return;
    w.PictureChosen = 0;
    if (!LoadPartPicture(w) || !w.PictureChosen) return;
    w.LogTimeStamp();
    w.ui->btnWriteParts->setEnabled(false);

    JobScope job(&w);
    auto write =
        std::make_unique<ToolPictureWrite>(w, *UsbDevice, partCommand(w.ui->cmbImgParts->currentIndex()));
    const JobOutcome announced = write->job.announce(partPictureSize(w));
    if (announced.end != JobEnd::Done) {
        announcementFailed(w, announced);
        return;
    }
    QCoreApplication::processEvents();

    w.ToolStopPressed = 0;
    w.SetToolIdle(false);
    (new TThtoolDL(&w, std::move(write)))->start(QThread::LowestPriority);
}

void btnIconAllWClick(TfrmtoolMain& w) {
    w.PictureChosen = 0;
    WriteIconSet(w, 0);
}

void btnMIconAllWClick(TfrmtoolMain& w) {
    w.PictureChosen = 0;
    WriteIconSet(w, 1);
}

void WriteIconSet(TfrmtoolMain& w, int kind) {
    if (!UsbDevice) return;
    if (!LoadPartPicture(w) || !w.PictureChosen) return;
    w.LogTimeStamp();
    w.ui->btnIconAllW->setEnabled(false);

    JobScope job(&w);
    auto write = std::make_unique<ToolPictureWrite>(w, *UsbDevice, iconSetCommand(kind));
    // No events run while the icon-set announcement is answered.
    const JobOutcome announced = write->job.announce(partPictureSize(w), false);
    if (announced.end != JobEnd::Done) {
        announcementFailed(w, announced);
        return;
    }

    w.ToolStopPressed = 0;
    w.EnableMainControls(false);
    w.SetToolIdle(false);
    (new TThtoolDL(&w, std::move(write)))->start(QThread::LowestPriority);
}

void showWriteFailure(TfrmtoolMain& w, const JobOutcome& outcome) {
    switch (outcome.end) {
    case JobEnd::Done:
    case JobEnd::Stopped:
        return;
    case JobEnd::FileError:
    case JobEnd::LinkLost:
        w.toolMessage(outcome.text, MsgIcon::Error);
        return;
    case JobEnd::DataFault:
    case JobEnd::TimedOut:
    case JobEnd::Refused:
    case JobEnd::WrongScreen:
    case JobEnd::Busy:
        w.toolMessage(outcome.text, MsgIcon::Warning);
        return;
    }
}

void showToolProgress(TfrmtoolMain& w, int percent) {
    w.ToolProgress = percent;
    w.setWindowTitle(toolProgressText(percent));
    showJobProgress(w.barProgress, percent);
    QCoreApplication::processEvents();
}

void wireToolJobs(TfrmtoolMain& w) {
    Ui::TfrmtoolMain& ui = *w.ui;
    auto on = [&w](QPushButton* button, void (*handler)(TfrmtoolMain&)) {
        QObject::connect(button, &QPushButton::clicked, &w, [&w, handler] { handler(w); });
    };
    on(ui.btnWriteParts, btnWritePartsClick);
    on(ui.btnIconAllW, btnIconAllWClick);
    on(ui.btnMIconAllW, btnMIconAllWClick);
    on(ui.btnWriteAllParts, btnWriteAllPartsClick);
    on(ui.btnFontWR, btnFontWRClick);
    on(ui.btnRead, btnReadClick);
    on(ui.btnSdramTest, btnSdramTestClick);
    on(ui.btnFROM, btnFROMClick);
    QObject::connect(ui.btnSetExtPwON, &QPushButton::clicked, &w, [&w] { btnSetExtPwClick(w, true); });
    QObject::connect(ui.btnSetExtPwOFF, &QPushButton::clicked, &w, [&w] { btnSetExtPwClick(w, false); });
    on(ui.btnVPicW, btnVPicWClick);
    on(ui.btnVPicD, btnVPicDClick);
    on(ui.Button1, Button1Click);
    on(ui.btnGetRecvBuf, btnGetRecvBufClick);
    wireReadOuts(w);
}

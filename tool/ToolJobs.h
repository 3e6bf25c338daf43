#pragma once
// The tool window's writing and checking jobs, as free functions over the window: the single screen part and
// the icon sets with their transfer thread (ToolParts.cpp, ThtoolDL.h), the bulk write and the font
// (ToolBulk.cpp), the hardware checks and read-outs (ToolDiagnostics.cpp). wireToolJobs connects them to
// the window's buttons; the window calls it once when it is created.

#include "Dialogs.h"
#include "JobOutcome.h"

class TfrmtoolMain;
class QImage;

void wireToolJobs(TfrmtoolMain& w);

// Screen parts and icon sets.
/// The file dialog, then the picture into the main window's Image1. PictureChosen is set when a file was
/// chosen; true when its picture is in Image1 (a file that cannot be read is reported and gives false).
bool LoadPartPicture(TfrmtoolMain& w);
/// Shows a part picture in the main window's Image1 at its own size; it is what the writers send.
void ShowPartPicture(TfrmtoolMain& w, const QImage& picture);
void btnWritePartsClick(TfrmtoolMain& w);
void btnIconAllWClick(TfrmtoolMain& w);
void btnMIconAllWClick(TfrmtoolMain& w);
/// kind 0: the icon sets ("IW"), 1: the maintenance icon sets ("MW").
void WriteIconSet(TfrmtoolMain& w, int kind);

// Bulk write and font.
void btnWriteAllPartsClick(TfrmtoolMain& w);
void btnFontWRClick(TfrmtoolMain& w);

/// A failed write's message box, captioned like the tool window.
void showWriteFailure(TfrmtoolMain& w, const JobOutcome& outcome);
/// The pixel senders' progress step: ToolProgress, the caption, pending events.
void showToolProgress(TfrmtoolMain& w, int percent);

// Hardware checks and diagnostics.
/// The read-outs that differ only in command and reading (suppression switches, tables, version).
void wireReadOuts(TfrmtoolMain& w);
void btnReadClick(TfrmtoolMain& w);
void btnSdramTestClick(TfrmtoolMain& w);
void btnFROMClick(TfrmtoolMain& w);
/// "TG" for btnSetExtPwON, "TH" for btnSetExtPwOFF.
void btnSetExtPwClick(TfrmtoolMain& w, bool on);
void btnVPicWClick(TfrmtoolMain& w);
void btnVPicDClick(TfrmtoolMain& w);
void Button1Click(TfrmtoolMain& w);
void btnGetRecvBufClick(TfrmtoolMain& w);

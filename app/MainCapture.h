#pragma once
// The main window's screen capture: a bitmap named after the local date and time, progress in the caption.

#include <QString>

class QDateTime;
class TfrmMain;

/// The capture button's handler (UI thread).
void spdBtnCapClick(TfrmMain& w);

/// "yyyymmddhhmmss.bmp" for the given local time.
QString captureFileName(const QDateTime& when);

#pragma once
// The window's wait for a user's file that is being read (a photo on a file system that may hang): the
// window keeps painting; after a moment a box says what is read, and its 中止 button or a close of the
// window ends the wait.

#include <functional>

class QWidget;

/// The abandon rule for loadPicture: lets the window's events run while the file is read, shows the box
/// "写真を読み込んでいます…" (with 中止) once the read takes longer than showAfterMs, and returns true once
/// 中止 is pressed or a close of the window is asked for (the close is held until the wait has ended).
std::function<bool()> fileReadWait(QWidget* window, int showAfterMs = 300);

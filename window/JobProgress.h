#pragma once
// A job's progress as a bar in its window's status bar: the captions keep their percent texts, and the bar
// shows the same number at a glance.

class QProgressBar;
class QStatusBar;

/// Adds a hidden bar (0 to 100, named "barProgress") to the right end of `statusBar`; the window shows it
/// while a job reports progress.
QProgressBar* addJobProgress(QStatusBar* statusBar);
/// Shows `bar` at `percent`, repainted at once.
void showJobProgress(QProgressBar* bar, int percent);

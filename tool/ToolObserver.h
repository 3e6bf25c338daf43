#pragma once
// What the tool window's jobs tell it: the unit's lines into a memo, the job log and its time stamps, the
// pictures into the main window's Image1, the caption's progress, and events let run between lines.

#include "WriteJobs.h"

class TfrmtoolMain;
class QPlainTextEdit;

class ToolObserver : public WriteObserver {
public:
    /// lines: where the unit's lines go (null: nowhere). events: let pending events run between lines.
    /// caption: the caption and the status bar follow progress (the pixel streams; not the font).
    ToolObserver(TfrmtoolMain& w, QPlainTextEdit* lines, bool events, bool caption);

    void line(const QString& text) override;
    void betweenLines() override;
    void progress(int percent, const QString& text) override;
    void logLine(const QString& line) override;
    void timeStamp() override;
    void pictureLoaded(const QImage& picture) override;
    void enable(BulkControl control, bool enabled) override;
    void targetSlot(int slot) override;

private:
    TfrmtoolMain& w_;
    QPlainTextEdit* lines_;
    bool events_;
    bool caption_;
};

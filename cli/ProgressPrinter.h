#pragma once
// A one-line progress bar on standard error, drawn only when that is a terminal: a script's log gets no
// carriage-return clutter. Redraws only when the shown percentage changes.

#include <QString>

class QIODevice;

class ProgressPrinter {
public:
    ProgressPrinter(QIODevice* err, bool enabled);

    bool enabled() const { return enabled_; }
    /// Starts a bar with a label ("写真", "履歴"); nothing is drawn until the first update.
    void start(const QString& label);
    /// done of total units; total 0 counts as nothing done.
    void update(qint64 done, qint64 total);
    /// Draws 100 % and ends the line.
    void finish();
    /// Ends the bar's line so that a message starts on a fresh one (the bar stays where it was).
    void interrupt();

private:
    void draw(int percent);

    QIODevice* err_;
    bool enabled_;
    QString label_;
    int shown_ = -1;
    bool lineOpen_ = false;
};

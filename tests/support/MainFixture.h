#pragma once
// A main window on the in-process virtual unit, with the dialogs answered and recorded.

#include "Main.h"
#include "RecordingDialogs.h"

#include <memory>

class VirtualUnit;

/// The program's settings go to a folder of this test run's own (once per test program, before a window).
void useTemporarySettings();

struct MainFixture {
    RecordingDialogs dialogs;
    std::unique_ptr<TfrmMain> window;

    /// Registers the backends and shrinks every long wait (once per test program).
    static void setUpProgram();
    static VirtualUnit& unit();

    /// A fresh unit and flags; the window created on `address` and shown (first exchange done).
    TfrmMain* start(const QString& address = QStringLiteral("sim"), bool show = true);
    /// Waits until a transfer thread has ended and its completion has run.
    static bool waitTransferEnd(int ms = 10000);
    QList<QByteArray> lines() const;
    ~MainFixture();
};

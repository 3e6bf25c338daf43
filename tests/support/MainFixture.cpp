#include "MainFixture.h"
#include "SharedFlags.h"

#include "Backends.h"
#include "Flags.h"
#include "FtdiUSB.h"
#include "JobGate.h"
#include "LinkSettings.h"
#include "SimBackend.h"
#include "VirtualUnit.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

void useTemporarySettings() {
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

void MainFixture::setUpProgram() {
    useTemporarySettings();
    registerLinkBackends();
    registerSimBackend();
    linkSettings().replyTimeoutMs = 400;
    linkSettings().stopWaitMs = 100;
    linkSettings().closeWaitMs = 100;
}

VirtualUnit& MainFixture::unit() {
    return simUnit();
}

TfrmMain* MainFixture::start(const QString& address, bool show) {
    window.reset();
    resetSharedFlags();
    unit().reset();
    // The unit keeps its own stream time-out: the worker waits for the window at each progress step, and on
    // a loaded machine a step can take longer than a shortened one. No row here is about the unit giving a
    // stream up.
    linkSettings().deviceAddress = address.toStdString();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    if (show) window->show();
    return window.get();
}

bool MainFixture::waitTransferEnd(int ms) {
    // The thread's end is handed to the window after TransferRunning falls: the job gate ends there.
    return QTest::qWaitFor([] { return TransferRunning == 0 && !JobGate::instance().busy(); }, ms);
}

QList<QByteArray> MainFixture::lines() const {
    return unit().receivedLines();
}

MainFixture::~MainFixture() {
    waitTransferEnd();
    window.reset();
}

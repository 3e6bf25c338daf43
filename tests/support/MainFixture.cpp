#include "MainFixture.h"

#include "Backends.h"
#include "Flags.h"
#include "FtdiUSB.h"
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
    unit().setStreamTimeoutMs(300);
    linkSettings().deviceAddress = address.toStdString();
    window = std::make_unique<TfrmMain>();
    frmMain = window.get();
    if (show) window->show();
    return window.get();
}

bool MainFixture::waitTransferEnd(int ms) {
    return QTest::qWaitFor([] { return TransferRunning == 0; }, ms) && (QTest::qWait(20), true);
}

QList<QByteArray> MainFixture::lines() const {
    return unit().receivedLines();
}

MainFixture::~MainFixture() {
    waitTransferEnd();
    window.reset();
}

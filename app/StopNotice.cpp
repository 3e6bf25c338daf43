#include "StopNotice.h"

#include "BusyCursor.h"

#include <QLabel>
#include <QStatusBar>

namespace {
constexpr int kTickMs = 200; // often enough that each second shows as it passes
}

StopNotice::StopNotice(QStatusBar* statusBar) : QObject(statusBar), line_(new QLabel(statusBar)) {
    line_->setObjectName(QStringLiteral("lblStopping"));
    line_->hide();
    statusBar->addPermanentWidget(line_);
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &StopNotice::show);
}

StopNotice::~StopNotice() = default;

void StopNotice::begin(int waitMs) {
    if (!busy_) busy_ = std::make_unique<BusyCursor>();
    countFrom(waitMs);
    line_->show();
    tick_.start();
}

void StopNotice::countFrom(int waitMs) {
    waitMs_ = waitMs;
    since_.start();
    show();
}

void StopNotice::end() {
    tick_.stop();
    line_->hide();
    busy_.reset();
}

void StopNotice::show() {
    const qint64 left = qMax<qint64>(0, waitMs_ - since_.elapsed());
    line_->setText(QStringLiteral("中断しています… あと %1 秒").arg((left + 999) / 1000));
    line_->repaint();
}

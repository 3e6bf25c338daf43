#include "JobProgress.h"

#include <QProgressBar>
#include <QStatusBar>

namespace {
constexpr int kBarWidth = 200;
}

QProgressBar* addJobProgress(QStatusBar* statusBar) {
    auto* bar = new QProgressBar(statusBar);
    bar->setObjectName(QStringLiteral("barProgress"));
    bar->setRange(0, 100);
    bar->setFixedWidth(kBarWidth);
    bar->setMaximumHeight(statusBar->fontMetrics().height()); // the status line keeps its height
    bar->hide();
    statusBar->addPermanentWidget(bar);
    return bar;
}

void showJobProgress(QProgressBar* bar, int percent) {
    bar->setValue(percent);
    bar->show();
}

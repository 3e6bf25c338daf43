#include "ProgressPrinter.h"

#include <QIODevice>
#include <algorithm>

namespace {
constexpr int kBarWidth = 30;
}

ProgressPrinter::ProgressPrinter(QIODevice* err, bool enabled) : err_(err), enabled_(enabled && err) {}

void ProgressPrinter::start(const QString& label) {
    interrupt();
    label_ = label;
    shown_ = -1;
}

void ProgressPrinter::update(qint64 done, qint64 total) {
    const int percent = total <= 0 ? 0 : int(std::clamp<qint64>(done * 100 / total, 0, 100));
    if (percent != shown_) draw(percent);
}

void ProgressPrinter::finish() {
    if (shown_ != 100) draw(100);
    interrupt();
}

void ProgressPrinter::interrupt() {
    if (enabled_ && lineOpen_) err_->write("\n");
    lineOpen_ = false;
}

void ProgressPrinter::draw(int percent) {
    shown_ = percent;
    if (!enabled_) return;
    const int filled = percent * kBarWidth / 100;
    const QString bar = QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-'));
    const QString prefix = label_.isEmpty() ? QString() : label_ + QLatin1Char(' ');
    const QString line = QStringLiteral("\r%1[%2] %3 %").arg(prefix, bar).arg(percent, 3);
    err_->write(line.toUtf8());
    lineOpen_ = true;
}

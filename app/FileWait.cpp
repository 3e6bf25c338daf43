#include "FileWait.h"

#include "CloseGuard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <memory>

namespace {

struct Wait {
    explicit Wait(QWidget* w) : window(w) { clock.start(); }
    ~Wait() { delete box; }
    QWidget* window;
    QElapsedTimer clock;
    QPointer<QProgressDialog> box;
    CloseGuard guard; // a close asked for meanwhile is held, and ends the wait
};

} // namespace

std::function<bool()> fileReadWait(QWidget* window, int showAfterMs) {
    const auto wait = std::make_shared<Wait>(window);
    return [wait, showAfterMs] {
        if (!wait->box && wait->clock.elapsed() >= showAfterMs) {
            auto* box = new QProgressDialog(QStringLiteral("写真を読み込んでいます…"), QStringLiteral("中止"),
                                            0, 0, wait->window);
            box->setObjectName(QStringLiteral("fileReadWait"));
            box->setWindowTitle(QStringLiteral("Kestrova"));
            box->setWindowModality(Qt::WindowModal);
            box->setMinimumDuration(0);
            box->setAutoClose(false);
            box->setAutoReset(false);
            box->show();
            wait->box = box;
        }
        // Until the box is up, the owner's input waits: a second open must not start inside this one.
        QCoreApplication::processEvents(wait->box ? QEventLoop::AllEvents
                                                  : QEventLoop::ExcludeUserInputEvents);
        return CloseGuard::closeHeld() || (wait->box && wait->box->wasCanceled());
    };
}

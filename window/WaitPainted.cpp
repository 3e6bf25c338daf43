#include "WaitPainted.h"

#include "BusyCursor.h"

#include <QEventLoop>
#include <QTimer>

void waitPainted(int ms) {
    BusyCursor busy;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

#include "DecodeWatch.h"

#include "FileReasons.h"

#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <tiffio.h>

namespace {

thread_local DecodeWatch* current = nullptr;
QtMessageHandler previousQtHandler = nullptr;

// Qt's readers (and libpng through Qt's PNG reader) warn about damaged data; debug and info lines are not
// about the data and go on as before.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (current && (type == QtWarningMsg || type == QtCriticalMsg)) {
        current->hear(message);
        return;
    }
    if (previousQtHandler) previousQtHandler(type, context, message);
}

void onTiffMessage(const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    const QString message =
        (module && *module ? QString::fromLocal8Bit(module) + QStringLiteral(": ") : QString()) +
        QString::fromLocal8Bit(text);
    if (current)
        current->hear(message);
    else
        traceFileDetail(QStringLiteral("libtiff"), message);
}

void installHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        previousQtHandler = qInstallMessageHandler(onQtMessage);
        TIFFSetErrorHandler(onTiffMessage);
        TIFFSetWarningHandler(onTiffMessage);
    });
}

} // namespace

DecodeWatch::DecodeWatch() : outer_(current) {
    installHooks();
    current = this;
}

DecodeWatch::~DecodeWatch() {
    current = outer_;
}

// status: is the unit there, is it ours, and which screen does it show.
#include "Messages.h"
#include "Verbs.h"

QString screenModeWord(int32_t code) {
    switch (code) {
    case ScreenPhotoFrame:
        return QStringLiteral("photo-frame");
    case ScreenDataTransfer:
        return QStringLiteral("data-transfer");
    case ScreenNeither:
        return QStringLiteral("neither");
    case ScreenBusy:
        return QStringLiteral("busy");
    case ScreenUnitError:
        return QStringLiteral("error");
    case ScreenUnitDemo:
        return QStringLiteral("demo");
    default:
        return QString();
    }
}

int verbStatus(CliSession& session, const QStringList&) {
    if (const int rc = session.openUnit(); rc != ExitDone) return rc;
    int32_t code = 0;
    if (const int rc = session.queryMode(false, &code); rc != ExitDone) return rc;
    session.print(screenModeWord(code));
    // Only the two working screens count as ready; a script tests the status before a transfer.
    switch (code) {
    case ScreenPhotoFrame:
    case ScreenDataTransfer:
        return ExitDone;
    case ScreenNeither:
        session.message(msg::SetScreen);
        return ExitRefused;
    case ScreenBusy:
        session.message(msg::UnitBusy);
        return ExitRefused;
    default:
        return ExitRefused;
    }
}

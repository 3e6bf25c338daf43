// status: is the unit there, is it ours, and which screen does it show.
#include "Messages.h"
#include "Verbs.h"

QString screenModeWord(int32_t code) {
    switch (code) {
    case 0:
        return QStringLiteral("photo-frame");
    case 1:
        return QStringLiteral("data-transfer");
    case -1:
        return QStringLiteral("neither");
    case -2:
        return QStringLiteral("busy");
    case -3:
        return QStringLiteral("error");
    case -4:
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
    case 0:
    case 1:
        return ExitDone;
    case -1:
        session.message(msg::SetScreen);
        return ExitRefused;
    case -2:
        session.message(msg::UnitBusy);
        return ExitRefused;
    default:
        return ExitRefused;
    }
}

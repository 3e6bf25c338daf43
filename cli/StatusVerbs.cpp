// status: is the unit there, is it ours, and which screen does it show.
#include "CliText.h"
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
    // The reader counts any line as the photo frame (the windows' procedures rely on that); a report names a
    // screen only for the exact letter of one, and shows anything else as it came.
    const TFtdiUSB& usb = session.usb();
    const QByteArray& reply = usb.lastLine();
    if (usb.lastWaitEnd() != TFtdiUSB::WaitEnd::Line) return session.usbError();
    if (reply.size() != 1 || (code == ScreenPhotoFrame && reply != "P")) {
        session.print(QStringLiteral("unknown ") + quotedBytes(reply));
        session.message(QStringLiteral("kestrova-cli: the unit's answer to \"A0\" names no screen"));
        return ExitDevice;
    }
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

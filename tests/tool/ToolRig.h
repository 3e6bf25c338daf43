#pragma once
// The windows of the program as start-up creates them (UsbDevice, frmMain, frmtoolMain), over a scripted unit
// that records the exact bytes, or over the in-process virtual unit. The scripted unit answers every command
// line with "R:" and the line (preamble and CR removed), unless told otherwise.

#include "Backends.h"
#include "FtdiUSB.h"
#include "LinkSettings.h"
#include "Main.h"
#include "ScriptedDriver.h"
#include "SimBackend.h"
#include "ToolMain.h"
#include "VirtualUnit.h"

#include <QSet>
#include <QtEndian>

class EchoUnit : public ScriptedDriver {
public:
    QSet<QByteArray> unanswered; ///< lines that get no reply
    bool answer = true;
    /// What "Q" sends, in pieces of 62 bytes, the next one after each "K".
    QByteArray screen;
    int stallAfterPieces = -1; ///< the unit stops sending its screen after this many pieces (-1: never)
    std::function<void()> onScreenRequest; ///< runs when "Q" arrives

    EchoUnit() {
        onWrite = [this](ScriptedDriver& d, const QByteArray& bytes) {
            if (!answer || !bytes.endsWith('\r')) return;
            QByteArray line = bytes.chopped(1);
            if (line.startsWith(CommandPreamble)) line.remove(0, CommandPreambleLength);
            if (line == "Q" || line == "K") {
                if (line == "Q") {
                    sent_ = pieces_ = 0;
                    if (onScreenRequest) onScreenRequest();
                }
                if (sent_ < screen.size() && (stallAfterPieces < 0 || pieces_ < stallAfterPieces)) {
                    d.feed(screen.mid(sent_, 62));
                    sent_ += 62;
                    ++pieces_;
                }
                return;
            }
            if (!unanswered.contains(line)) d.feed("R:" + line + "\r\n");
        };
    }
    /// Bytes of the last write, or empty.
    QByteArray lastWrite() const { return writes().isEmpty() ? QByteArray() : writes().last(); }

private:
    int sent_ = 0, pieces_ = 0;
};

struct ToolRig {
    EchoUnit* unit = nullptr; ///< the scripted unit; null on the virtual unit

    enum Backend { Scripted, Virtual };
    explicit ToolRig(Backend backend = Scripted) {
        if (backend == Scripted) {
            auto driver = std::make_unique<EchoUnit>();
            unit = driver.get();
            UsbDevice = new TFtdiUSB(std::move(driver));
        } else {
            static const bool registered = (registerLinkBackends(), registerSimBackend(), true);
            Q_UNUSED(registered);
            simUnit().reset();
            linkSettings().deviceAddress = "sim";
            UsbDevice = nullptr; // the main window opens the address, as at start-up
        }
        frmMain = new TfrmMain; // opens UsbDevice: both units have the expected identity
        frmtoolMain = new TfrmtoolMain(frmMain);
        frmMain->setToolWindow(frmtoolMain);
    }
    ~ToolRig() {
        delete frmtoolMain;
        delete frmMain; // deletes UsbDevice
    }
    TfrmtoolMain& tool() { return *frmtoolMain; }
};

/// The wire form of a command sent with SendCommand.
inline QByteArray framed(const QByteArray& text) {
    return QByteArray(CommandPreamble) + text + '\r';
}

/// A 66-byte bitmap header for a 640 x 480, 16-bit, bottom-up picture whose masks match the unit's packing
/// (red 0x001F, green 0x07E0, blue 0xF800), as head.hex holds it.
inline QByteArray captureHeader() {
    QByteArray h(66, '\0');
    auto put16 = [&h](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    auto put32 = [&h](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    h[0] = 'B';
    h[1] = 'M';
    put32(2, 614466);
    put32(10, 66);
    put32(14, 40);
    put32(18, 640);
    put32(22, 480);
    put16(26, 1);
    put16(28, 16);
    put32(30, 3); // bit fields
    put32(34, 614400);
    put32(54, 0x001F);
    put32(58, 0x07E0);
    put32(62, 0xF800);
    return h;
}

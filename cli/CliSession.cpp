#include "CliSession.h"

#include "CloseSequence.h"
#include "DeviceDriver.h"
#include "Interrupts.h"
#include "LinkSettings.h"
#include "Messages.h"
#include "OpenSequence.h"
#include "ScreenQuery.h"

#include <QIODevice>
#include <csignal>

CliSession::CliSession(const CliOutput& io, std::string deviceAddress)
    : io_(io), address_(std::move(deviceAddress)), progress_(io.err, io.errIsTerminal) {}

CliSession::~CliSession() {
    closeUnit();
    if (usb_ && UsbDevice == usb_.get()) UsbDevice = nullptr;
}

void CliSession::print(const QString& line) {
    progress_.interrupt();
    write(io_.out, line);
}

void CliSession::message(const QString& line) {
    progress_.interrupt();
    write(io_.err, line);
}

void CliSession::write(QIODevice* device, const QString& line) {
    // Each output on its own: standard error still reaches the terminal when the reader of standard output
    // went away.
    bool& gone = device == io_.out ? outGone_ : errGone_;
    if (gone) return;
    // A reader that went away (`| head -1`): the job stops as for SIGPIPE, and the unit is still closed.
    if (device->write((line + QLatin1Char('\n')).toUtf8()) < 0) {
        gone = true;
        if (!outcomeSettled_) noteCliInterrupt(SIGPIPE);
    }
}

int CliSession::openUnit() {
    // Interrupted before the unit was reached: nothing is begun on it.
    if (const int signal = cliInterruptSignal()) return interruptExitStatus(signal);
    std::string error;
    std::unique_ptr<DeviceDriver> driver = createDriver(address_, &error);
    if (!driver) {
        message(QStringLiteral("kestrova-cli: ") + QString::fromStdString(error));
        return ExitUsage;
    }
    linkSettings().deviceAddress = address_;
    usb_ = std::make_unique<TFtdiUSB>(std::move(driver));
    UsbDevice = usb_.get();

    switch (openUnitDevice(*usb_)) {
    case OpenOutcome::Accepted:
        accepted_ = true;
        setInterruptibleDevice(usb_.get());
        return ExitDone;
    case OpenOutcome::WrongIdentity: {
        // Not our unit: nothing is sent to it, not even the closing "K".
        uint32_t vendor = 0, product = 0;
        usb_->GetDeviceIds(&vendor, &product);
        usb_->CloseDevice();
        message(msg::WrongUnit);
        message(QStringLiteral("(vendor 0x%1, product 0x%2)")
                    .arg(vendor, 4, 16, QLatin1Char('0'))
                    .arg(product, 4, 16, QLatin1Char('0')));
        return ExitDevice;
    }
    case OpenOutcome::Failed:
        break;
    }
    const QString why = usb_->openError();
    usb_->CloseDevice();
    message(msg::ConnectUnit);
    if (!why.isEmpty()) message(QLatin1Char('(') + why + QLatin1Char(')'));
    return ExitDevice;
}

int CliSession::queryMode(bool second, int32_t* code) {
    *code = askScreen(*usb_, second);
    if (*code == ReplyTimeout) return timedOut();
    if (*code == ReplyFailed) return usbError();
    return ExitDone;
}

int CliSession::openForJob(const JobScreen& screen) {
    if (const int rc = openUnit(); rc != ExitDone) return rc;
    const JobOutcome opened = openAtScreen(*usb_, screen, ScreenTells::all());
    switch (opened.end) {
    case JobEnd::Done:
        return ExitDone;
    case JobEnd::LinkLost:
        return usbError();
    case JobEnd::TimedOut:
        return timedOut();
    default:
        message(opened.text);
        return ExitRefused;
    }
}

int CliSession::usbError() {
    message(msg::UsbError);
    return ExitDevice;
}

int CliSession::timedOut() {
    message(msg::UsbTimeout);
    return ExitDevice;
}

int CliSession::photoExit(const JobOutcome& out) {
    switch (out.end) {
    case JobEnd::Done:
        message(out.text);
        return ExitDone;
    case JobEnd::TimedOut:
        if (!out.text.isEmpty()) message(out.text);
        return timedOut();
    case JobEnd::LinkLost:
        if (!out.text.isEmpty()) message(out.text);
        return usbError();
    default:
        message(out.text);
        return ExitRefused;
    }
}

void CliSession::closeUnit() {
    if (!accepted_) return;
    accepted_ = false;
    endUnitSession(*usb_); // outside the signal lock: a second signal gives the device up at once
    closeInterruptibleDevice();
}

bool CliSession::interrupted() const {
    return cliInterruptSignal() != 0;
}

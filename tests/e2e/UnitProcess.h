#pragma once
// What the end-to-end fault runs share: kestrova-unit as a separate process on a pseudo-terminal, and the
// command-line front end run against it, either as the built program (a run must end by itself, in time,
// without a crash) or in-process with shrunk waits where the fault is a silent unit (a stall must not cost
// the real 20 s time-out).
#include "Backends.h"
#include "Cli.h"
#include "Flags.h"
#include "LinkSettings.h"
#include "SharedFlags.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <functional>

namespace e2e {

inline QString programPath(const QString& relative) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + relative);
}
inline QString unitProgram() {
    return programPath(QStringLiteral("unit/kestrova-unit"));
}
inline QString cliProgram() {
    return programPath(QStringLiteral("cli/kestrova-cli"));
}

/// The waits of an in-process run: long enough for a loaded machine, far below the program's 20 s.
constexpr int kShortWaitMs = 1500;
/// A program run that takes longer than this has hung.
constexpr int kRunLimitMs = 60000;

/// kestrova-unit with the given options and a log of the command lines it receives.
class UnitProcess {
public:
    ~UnitProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    /// Starts the unit; false when it did not print its address.
    bool start(const QStringList& args) {
        logPath_ = dir_.filePath(QStringLiteral("lines.log"));
        process_.start(unitProgram(), args + QStringList{QStringLiteral("--log"), logPath_});
        if (!process_.waitForStarted(10000)) return false;
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < 10000)
            process_.waitForReadyRead(100);
        address_ = QString::fromLatin1(process_.readLine()).trimmed();
        return address_.startsWith(QLatin1String("tty:"));
    }
    QString address() const { return address_; }

    /// The command lines the unit has received so far, preamble removed.
    QList<QByteArray> lines() const {
        QFile f(logPath_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QByteArray> all = f.readAll().split('\n');
        if (!all.isEmpty() && all.last().isEmpty()) all.removeLast();
        return all;
    }
    bool received(const QByteArray& line) const { return lines().contains(line); }

    /// The cable pulled: the unit's side of the pseudo-terminal vanishes at once.
    void pullCable() {
        if (process_.state() == QProcess::Running) ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QTemporaryDir dir_;
    QString logPath_;
    QProcess process_;
    QString address_;
};

struct CliRun {
    bool ended = false;   ///< the run ended by itself within kRunLimitMs
    bool crashed = false; ///< killed by a signal
    int exitCode = -1;
    QString out, err;
};

/// Runs the built kestrova-cli in folder cwd. during (optional) is called every 10 ms while the program runs.
inline CliRun runProgram(const QString& address, const QStringList& args, const QString& cwd,
                         const std::function<void()>& during = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KESTROVA_DEVICE"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(cliProgram(), QStringList{QStringLiteral("--device"), address} + args);
    CliRun r;
    if (!p.waitForStarted(10000)) return r;
    QElapsedTimer t;
    t.start();
    while (!p.waitForFinished(10) && t.elapsed() < kRunLimitMs)
        if (during) during();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    r.ended = true;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// Runs the same front end in this process with every long wait shrunk to kShortWaitMs, in folder cwd.
inline CliRun runHere(const QString& address, const QStringList& args, const QString& cwd) {
    resetSharedFlags();
    LinkSettings& s = linkSettings();
    const LinkSettings saved = s;
    s.replyTimeoutMs = s.stopWaitMs = s.closeWaitMs = kShortWaitMs;
    const QString before = QDir::currentPath();
    QDir::setCurrent(cwd);
    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CliRun r;
    r.exitCode = runCli(QStringList{QStringLiteral("--device"), address} + args, {&out, &err, false});
    r.ended = true;
    r.out = QString::fromUtf8(out.data());
    r.err = QString::fromUtf8(err.data());
    QDir::setCurrent(before);
    s = saved;
    resetSharedFlags();
    return r;
}

/// An 800 x 450 photo with a distinct colour at every pixel, made by the tests.
inline QImage testPhoto() {
    QImage picture(800, 450, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return picture;
}

/// The files in folder (names, sorted), so that a test can tell that nothing half-written was left.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace e2e

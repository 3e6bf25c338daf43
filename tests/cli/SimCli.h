#pragma once
// kestrova-cli's front end run in this process on the in-process virtual unit, its two outputs kept.

#include "Cli.h"

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

inline int runSimCli(const QStringList& args, QByteArray& out, QByteArray& err) {
    out.clear();
    err.clear();
    QBuffer o(&out), e(&err);
    o.open(QIODevice::WriteOnly);
    e.open(QIODevice::WriteOnly);
    return runCli(QStringList{"--device", "sim"} + args, CliOutput{&o, &e, false});
}

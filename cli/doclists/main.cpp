// kestrova-doc-lists TEMPLATE OUTPUT: writes a package file (a manual page, the desktop entry) from its
// template, the placeholders filled from the verb and format tables (ManualText.h). Run by the build, never
// installed.
#include "ManualText.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrova-doc-lists TEMPLATE OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kestrova-doc-lists: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QString filled, error;
    if (!fillManualTemplate(QString::fromUtf8(in.readAll()), &filled, &error)) {
        std::fprintf(stderr, "kestrova-doc-lists: %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(filled.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "kestrova-doc-lists: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}

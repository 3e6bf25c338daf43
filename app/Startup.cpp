#include "Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>

StartOptions parseStartOptions(const QStringList& args) {
    StartOptions o;
    o.device = qEnvironmentVariable("KESTROVA_DEVICE");
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--tool") {
            o.showTool = true;
        } else if (a == "--device" && i + 1 < args.size()) {
            o.device = args[++i];
        } else if (a.startsWith("--device=")) {
            o.device = a.mid(9);
        } else if (a == "--history") {
            o.history = true;
            if (i + 1 < args.size() && !args[i + 1].startsWith('-')) o.historyFolder = args[++i];
        } else {
            o.ok = false;
            o.error = QStringLiteral(
                          "unknown option: %1\nusage: kestrova [--device ADDR] [--tool] [--history [FOLDER]]")
                          .arg(a);
        }
    }
    return o;
}

void installFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

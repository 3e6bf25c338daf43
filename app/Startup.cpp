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
        } else if (a == "--trace" && i + 1 < args.size()) {
            o.trace = args[++i];
        } else {
            o.ok = false;
            o.error =
                QStringLiteral("unknown option: %1\nusage: kestrova [--device ADDR] [--trace FILE] [--tool]")
                    .arg(a);
        }
    }
    return o;
}

void installFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

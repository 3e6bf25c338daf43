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
        } else {
            o.ok = false;
            o.error = QStringLiteral("unknown option: %1\nusage: kestrova [--device ADDR] [--tool]").arg(a);
        }
    }
    return o;
}

void installFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
}

QString dataFilePath(const QString& name) {
    if (QFileInfo::exists(name)) return name;
    QStringList dirs;
    const QString env = qEnvironmentVariable("KESTROVA_DATA_DIR");
    if (!env.isEmpty()) dirs << env;
    const QString appDir = QCoreApplication::applicationDirPath();
    dirs << QDir(appDir).filePath(QStringLiteral("../share/kestrova"));
#ifdef KESTROVA_INSTALL_DATA_DIR
    dirs << QStringLiteral(KESTROVA_INSTALL_DATA_DIR);
#endif
#ifdef KESTROVA_SOURCE_DATA_DIR
    dirs << QStringLiteral(KESTROVA_SOURCE_DATA_DIR);
#endif
    for (const QString& d : dirs) {
        const QString p = QDir(d).filePath(name);
        if (QFileInfo::exists(p)) return p;
    }
    return name;
}

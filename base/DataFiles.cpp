#include "DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

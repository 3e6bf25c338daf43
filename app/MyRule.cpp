#include "MyRule.h"

#include <QStringList>

QString GetVersionText() {
#ifdef KESTROVA_VERSION
    QStringList parts = QString::fromLatin1(KESTROVA_VERSION).split('.');
#else
    QStringList parts;
#endif
    if (parts.isEmpty() || parts.first().isEmpty()) return QStringLiteral("0.0.0.1");
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << QString::number(parts[i].toUInt());
    return out.join('.');
}

#include "CliText.h"

#include <QList>

#include <algorithm>

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// One character, escaped as it stands inside double quotes.
void appendEscaped(QString& out, char32_t c) {
    switch (c) {
    case '\r':
        out += QLatin1String("\\r");
        return;
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\t':
        out += QLatin1String("\\t");
        return;
    case '"':
    case '\\':
        out += QLatin1Char('\\');
        out += QChar(c);
        return;
    default:
        break;
    }
    if (!isControl(c))
        out += QString::fromUcs4(&c, 1);
    else if (c < 0x80)
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

QString quotedBytes(const QByteArray& bytes) {
    QString out = QStringLiteral("\"");
    for (const char b : bytes) {
        const auto c = char32_t(uint8_t(b));
        if (c >= 0x80)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else
            appendEscaped(out, c);
    }
    return out + QLatin1Char('"');
}

QString shownPath(const QString& path) {
    const QList<uint> chars = path.toUcs4();
    if (std::none_of(chars.begin(), chars.end(), [](uint c) { return isControl(c); })) return path;
    QString out = QStringLiteral("\"");
    for (const uint c : chars)
        appendEscaped(out, c);
    return out + QLatin1Char('"');
}

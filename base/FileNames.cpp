#include "FileNames.h"

namespace {

constexpr char16_t kKeptByte = 0xDC00; // U+DC80 .. U+DCFF hold the bytes 0x80 .. 0xFF

// The length of the valid UTF-8 sequence at p (at most n bytes), or 0: no overlong forms, no surrogates,
// nothing past U+10FFFF.
int validSequence(const uchar* p, qsizetype n) {
    const uchar c = p[0];
    if (c < 0x80) return 1;
    int length;
    char32_t min, value;
    if ((c & 0xE0) == 0xC0) {
        length = 2, min = 0x80, value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, min = 0x800, value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, value = c & 0x07;
    } else {
        return 0;
    }
    if (n < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// A kept byte is a lone low surrogate: the second half of a pair (U+10080, say) is a character's.
bool isKeptByte(const QString& name, qsizetype i) {
    const char16_t c = name[i].unicode();
    return c >= kKeptByte + 0x80 && c <= kKeptByte + 0xFF && (i == 0 || !name[i - 1].isHighSurrogate());
}

} // namespace

QString fileNameFromNative(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString name;
    name.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const int length = validSequence(p + i, n - i);
        if (length == 0) {
            name += QChar(char16_t(kKeptByte + p[i]));
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return name;
}

QByteArray nativeFileName(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype run = 0; // start of the text not yet converted
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isKeptByte(name, i)) continue;
        bytes += QStringView(name).mid(run, i - run).toUtf8();
        bytes += char(name[i].unicode() - kKeptByte);
        run = i + 1;
    }
    return bytes + QStringView(name).mid(run).toUtf8();
}

QString readableFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isKeptByte(name, i))
            out += QStringLiteral("\\x") + QString::number(name[i].unicode() - kKeptByte, 16)
                                               .toUpper()
                                               .rightJustified(2, QLatin1Char('0'));
        else
            out += name[i];
    }
    return out;
}

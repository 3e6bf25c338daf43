#include "Cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

std::optional<QByteArray> toCp932(const QString& text) {
    QStringEncoder encoder("CP932", QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError()) return std::nullopt;
    return bytes;
}

QString fromCp932(const QByteArray& bytes) {
    QStringDecoder decoder("CP932", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

#pragma once
// The pixel stream's bytes of a picture, stated here independently of the code under test: blue in the top
// five bits, red in the bottom five, low byte first, rows top to bottom.

#include <QByteArray>
#include <QImage>

inline QByteArray wireBytes(const QImage& image) {
    QByteArray out;
    out.reserve(qsizetype(image.width()) * image.height() * 2);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const unsigned word =
                (unsigned(qBlue(c)) >> 3) << 11 | (unsigned(qGreen(c)) >> 2) << 5 | unsigned(qRed(c)) >> 3;
            out.append(char(word & 0xFF)).append(char(word >> 8));
        }
    return out;
}

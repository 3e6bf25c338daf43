#pragma once
// The unit's 16-bit colours (5-6-5): what a picture looks like once packed into pixel words, and an error
// diffusion that spreads the dropped low bits over neighbouring pixels, so that gradients do not band.

#include <QImage>
#include <QRgb>
#include <cstdint>

/// The pixel word: blue in bits 15-11, green in 10-5, red in 4-0; low bits dropped, no rounding.
constexpr uint16_t PackPixel(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t(((b >> 3) << 11) | ((g >> 2) << 5) | (r >> 3));
}

/// The colour the unit shows for a pixel: packed as the stream packs it (low bits dropped), each field
/// widened back to 8 bits by repeating its top bits.
QRgb unitColour(QRgb c);

/// Every pixel of an RGB32 picture through unitColour(), in place.
void toUnitColours(QImage& picture);

/// The picture dithered to the unit's colours: serpentine error diffusion (7/16, 3/16, 5/16, 1/16) towards
/// the nearest colour the unit shows. Every pixel of the result is such a colour, so the stream's packing
/// keeps it exactly. RGB32 in, RGB32 out; null on a null picture.
QImage ditherToUnitColours(const QImage& picture);

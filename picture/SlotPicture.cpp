#include "SlotPicture.h"

#include "PhotoCaption.h"
#include "PhotoSlot.h"
#include "UnitColours.h"

#include <QPainter>
#include <cstring>

std::optional<SlotFill> slotFillByName(const QString& name) {
    if (name == QLatin1String("fit")) return SlotFill::Fit;
    if (name == QLatin1String("crop")) return SlotFill::Crop;
    if (name == QLatin1String("pair")) return SlotFill::Pair;
    if (name == QLatin1String("blur")) return SlotFill::Blur;
    return std::nullopt;
}

QRect FitRect(QSize source) {
    const qint64 w = source.width();
    const qint64 h = source.height();
    if (w <= 0 || h <= 0) return {};
    int dw, dh;
    // Compare the ratios exactly (w / h against 640 / 360) instead of through rounded scale factors.
    if (w * proto::PhotoHeight >= h * proto::PhotoWidth) {
        dw = proto::PhotoWidth;
        dh = int(h * proto::PhotoWidth / w);
    } else {
        dh = proto::PhotoHeight;
        dw = int(w * proto::PhotoHeight / h);
    }
    return QRect((proto::PhotoWidth - dw) / 2, (proto::PhotoHeight - dh) / 2, dw, dh);
}

namespace {

// The source brought to exactly `size`: the rounded area average when it is reduced, Qt's smooth scale when
// it is enlarged (a small demo picture), a plain copy when it is already that size.
QImage resized(const QImage& source, QSize size) {
    if (source.size() == size) return source.convertToFormat(QImage::Format_RGB32);
    if (size.width() < source.width() && size.height() <= source.height()) return areaAverage(source, size);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void paste(QImage& target, const QImage& part, QPoint at) {
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(target.scanLine(at.y() + y) + 4 * at.x(), part.constScanLine(y),
                    size_t(4 * part.width()));
}

QImage blackSlot() {
    QImage target(proto::PhotoWidth, proto::PhotoHeight, QImage::Format_RGB32);
    if (!target.isNull()) target.fill(Qt::black);
    return target;
}

// The photo's part of `shape`'s proportions placed on its subject, brought to `size`.
QImage placedPart(const QImage& photo, QSize size, const PhotoSubject& subject) {
    const QRect part = placeCrop(photo.size(), largestOfShape(photo.size(), size), subject);
    return resized(photo.copy(part), size);
}

// A blurred, darkened enlargement: the 16:9 middle reduced to 32 x 18 (each pixel the average of a large
// area), halved in brightness, then enlarged smoothly, so that the fitted photo stands out on it.
QImage blurredBackground(const QImage& photo) {
    const QSize whole(proto::PhotoWidth, proto::PhotoHeight);
    const QImage middle = photo.copy(placeCrop(photo.size(), largestOfShape(photo.size(), whole), {}));
    QImage small = resized(middle, QSize(32, 18));
    if (small.isNull()) return small;
    for (int y = 0; y < small.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(small.scanLine(y));
        for (int x = 0; x < small.width(); ++x)
            row[x] = qRgb(qRed(row[x]) / 2, qGreen(row[x]) / 2, qBlue(row[x]) / 2);
    }
    return small.scaled(whole, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

QSize largestOfShape(QSize source, QSize shape) {
    const qint64 w = source.width(), h = source.height();
    if (w <= 0 || h <= 0 || shape.isEmpty()) return {};
    if (w * shape.height() >= h * shape.width())
        return QSize(int(h * shape.width() / shape.height()), int(h));
    return QSize(int(w), int(w * shape.height() / shape.width()));
}

QImage FitPicture(const QImage& source) {
    QImage target = blackSlot();
    if (target.isNull()) return target;
    const QRect r = FitRect(source.size());
    if (r.isEmpty()) return target;
    const QImage scaled = resized(source, r.size());
    if (scaled.isNull()) return QImage();
    paste(target, scaled, r.topLeft());
    return target;
}

QImage buildSlotPicture(const QImage& photo, const SlotChoices& choices, const PhotoSubject& subject,
                        const QImage& second, const PhotoSubject& secondSubject) {
    const QSize whole(proto::PhotoWidth, proto::PhotoHeight);
    QImage picture;
    switch (choices.fill) {
    case SlotFill::Fit:
        if (choices.frame) {
            // The part under the frame through the window's zoom mapping; the zoomed view itself is never
            // built.
            const QImage rgb = photo.convertToFormat(QImage::Format_RGB32);
            const ZoomMapping mapping(rgb.size(), choices.frame->view, choices.frame->sampling);
            picture = mapping.render(rgb, QRect(choices.frame->at, whole));
        } else {
            picture = FitPicture(photo);
        }
        break;
    case SlotFill::Crop:
        picture = placedPart(photo, whole, subject);
        break;
    case SlotFill::Pair: {
        if (second.isNull()) return QImage();
        const QSize half(proto::PhotoWidth / 2, proto::PhotoHeight);
        const QImage left = placedPart(photo, half, subject);
        const QImage right = placedPart(second, half, secondSubject);
        picture = blackSlot();
        if (left.isNull() || right.isNull() || picture.isNull()) return QImage();
        paste(picture, left, QPoint(0, 0));
        paste(picture, right, QPoint(half.width(), 0));
        // The divider: the two columns where the halves meet, light so that it reads on dark photos too.
        for (int y = 0; y < picture.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            row[half.width() - 1] = row[half.width()] = qRgb(0xE0, 0xE0, 0xE0);
        }
        break;
    }
    case SlotFill::Blur: {
        picture = blurredBackground(photo);
        const QRect r = FitRect(photo.size());
        const QImage fitted = resized(photo, r.size());
        if (picture.isNull() || fitted.isNull()) return QImage();
        paste(picture, fitted, r.topLeft());
        break;
    }
    }
    if (picture.isNull()) return picture;
    drawCaption(picture, choices.caption);
    return choices.dither ? ditherToUnitColours(picture) : picture;
}

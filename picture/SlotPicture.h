#pragma once
// The picture a photo slot is sent, built once from the photo and the user's choices: the window previews it
// and downloads it, `kestrova-cli photo` downloads it, and both get the same pixels.

#include "SubjectPlacement.h"
#include "ZoomMapping.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

/// How the photo fills the 640 x 360 slot.
enum class SlotFill {
    Fit,  ///< the whole photo, black beside or above it
    Crop, ///< the 16:9 part that fills the slot, placed on the subject
    Pair, ///< two photos side by side, each its 320 x 360 part placed on its subject, a thin divider between
    Blur, ///< the fitted photo over a blurred, darkened enlargement of itself
};

/// The fill named "fit", "crop", "pair" or "blur"; nothing for any other text.
std::optional<SlotFill> slotFillByName(const QString& name);

/// The frame placed by hand over a zoomed view of the photo.
struct SlotFrame {
    QSize view; ///< the zoomed view's size
    QPoint at;  ///< the frame's top left in the view
    ZoomSampling sampling = ZoomSampling::Average;
};

struct SlotChoices {
    SlotFill fill = SlotFill::Fit;
    /// With Fit: the part under the frame instead of the whole photo.
    std::optional<SlotFrame> frame;
    bool dither = false;
    /// Written in the bottom right corner before the dither (PhotoCaption.h); none when empty.
    QString caption;
};

/// Where FitPicture draws a W x H source in the 640 x 360 target: the limiting side fills the target exactly,
/// the other is rounded down, and the picture is centred (odd margins leave the extra pixel right or below).
QRect FitRect(QSize source);

/// The whole source scaled into a black 640 x 360 RGB32 picture at FitRect (reduced by the rounded area
/// average, enlarged by Qt's smooth scale); null when memory runs out.
QImage FitPicture(const QImage& source);

/// The 640 x 360 RGB32 picture to send for `photo` (upright, any format) and, for Pair, `second`: Crop and
/// Pair place each photo's part on its subject (placeCrop). Null when memory runs out or Pair lacks its
/// second photo.
QImage buildSlotPicture(const QImage& photo, const SlotChoices& choices, const PhotoSubject& subject = {},
                        const QImage& second = {}, const PhotoSubject& secondSubject = {});

/// The largest part of a W x H source with the proportions of `shape` (rounded down).
QSize largestOfShape(QSize source, QSize shape);

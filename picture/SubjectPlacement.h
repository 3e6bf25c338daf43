#pragma once
// Where a frame or a crop goes on a photo: on the faces it can hold, else on the most detailed region, else
// in the middle. Pure arithmetic on what the detectors found, so that the rules are tested on their own.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

/// What a photo's content says about where to look, in the photo's pixels.
struct PhotoSubject {
    std::vector<QRect> faces;     ///< the faces found (may be none)
    std::optional<QPoint> detail; ///< the edge-energy centroid, when the photo has any detail to speak of

    /// The same subject for the photo drawn at `to` instead of `from` (a zoomed view).
    PhotoSubject scaled(QSize from, QSize to) const;
};

/// The `crop`-sized rectangle inside `area` (crop no larger than area): centred on the largest group of faces
/// that fits in it, taken largest face first, so that every face it holds lies wholly inside, moved as little
/// as it can so that it cuts no other face (each face wholly inside or wholly outside); without faces
/// centred on the detail; without either in the middle. Always inside the area.
QRect placeCrop(QSize area, QSize crop, const PhotoSubject& subject);

/// The edge-energy centroid of a picture (any format): the mean position weighed by the brightness
/// difference to the right and below neighbours, measured on a copy at most `measureWidth` wide. Nothing
/// when the picture is all but flat or its detail is spread evenly (its centroid is the middle anyway).
std::optional<QPoint> detailCentroid(const QImage& picture, int measureWidth = 320);

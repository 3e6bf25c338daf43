#pragma once
// What a photo shows, for placing the frame and the crops: the faces OpenCV's frontal-face cascade finds
// (Debian's opencv-data) and the edge-energy centroid, both measured on a copy at most 640 pixels wide so
// that a 24-megapixel photo takes a fraction of a second. Safe to call from any thread.

#include "SubjectPlacement.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

/// The cascade file the faces are found with.
QString faceCascadePath();

/// The faces in a picture (any format), in its pixels; none when the cascade cannot be read.
std::vector<QRect> findFaces(const QImage& picture);

/// The faces and the detail centroid of a picture, in its pixels.
PhotoSubject findSubject(const QImage& picture);

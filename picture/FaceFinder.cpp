#include "FaceFinder.h"

#include "FileReasons.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

namespace {

constexpr int MeasureWidth = 640;

// The picture as 8-bit grey at most MeasureWidth wide (OpenCV's area reduction), and the factor back.
struct Measured {
    cv::Mat grey;
    double scale = 1.0; // picture pixels per measured pixel
};

Measured measure(const QImage& picture) {
    const QImage rgb = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    Measured m;
    if (rgb.isNull()) return m;
    const cv::Mat whole(rgb.height(), rgb.width(), CV_8UC4, const_cast<uchar*>(rgb.constBits()),
                        size_t(rgb.bytesPerLine()));
    cv::Mat small;
    if (rgb.width() > MeasureWidth) {
        m.scale = double(rgb.width()) / MeasureWidth;
        const int h = std::max(1, int(rgb.height() / m.scale));
        cv::resize(whole, small, cv::Size(MeasureWidth, h), 0, 0, cv::INTER_AREA);
    } else {
        small = whole;
    }
    cv::cvtColor(small, m.grey, cv::COLOR_BGRA2GRAY);
    return m;
}

std::vector<QRect> facesIn(const Measured& m) {
    // One classifier per thread: detectMultiScale keeps working state in the object.
    thread_local cv::CascadeClassifier cascade;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        try {
            if (!cascade.load(faceCascadePath().toStdString()))
                traceFileDetail(faceCascadePath(), QStringLiteral("face cascade not loaded"));
        } catch (const cv::Exception& e) {
            traceFileDetail(faceCascadePath(), QString::fromUtf8(e.what()));
        }
    }
    std::vector<QRect> faces;
    if (cascade.empty() || m.grey.empty()) return faces;
    cv::Mat equalised;
    cv::equalizeHist(m.grey, equalised);
    std::vector<cv::Rect> found;
    // Faces smaller than a thirtieth of the measured width are too small to frame for.
    const int smallest = std::max(20, m.grey.cols / 30);
    try {
        cascade.detectMultiScale(equalised, found, 1.1, 5, 0, cv::Size(smallest, smallest));
    } catch (const cv::Exception& e) {
        traceFileDetail(QStringLiteral("face detection"), QString::fromUtf8(e.what()));
        return faces;
    }
    for (const cv::Rect& r : found)
        faces.push_back(QRect(int(r.x * m.scale), int(r.y * m.scale), int(r.width * m.scale + 0.5),
                              int(r.height * m.scale + 0.5)));
    return faces;
}

} // namespace

QString faceCascadePath() {
    return QStringLiteral("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
}

std::vector<QRect> findFaces(const QImage& picture) {
    return facesIn(measure(picture));
}

PhotoSubject findSubject(const QImage& picture) {
    const Measured m = measure(picture);
    PhotoSubject s;
    s.faces = facesIn(m);
    if (m.grey.empty()) return s;
    const QImage grey(m.grey.data, m.grey.cols, m.grey.rows, int(m.grey.step), QImage::Format_Grayscale8);
    if (const auto c = detailCentroid(grey, MeasureWidth / 2))
        s.detail = QPoint(std::min(picture.width() - 1, int(c->x() * m.scale)),
                          std::min(picture.height() - 1, int(c->y() * m.scale)));
    return s;
}

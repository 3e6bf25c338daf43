#pragma once
// The one reduction of a picture to fewer pixels: each target pixel is the rounded average of the source
// area it covers, each source pixel weighed by the part of it inside that area (exact, in integers, at any
// ratio). The reduced zoom views, the frame read through them and the photo fitted into the slot all come
// from here.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

/// How the pixels [first, first + count) of a target axis take the source axis: for each, a run of source
/// pixels and the weight of each (all weights of one target pixel add up to `total`).
class AreaAxis {
public:
    /// A target of `targetLength` pixels over the whole source of `sourceLength` (both > 0): target pixel t
    /// covers the source from t * S / T to (t + 1) * S / T, edge pixels by the part inside.
    static AreaAxis covering(int sourceLength, int targetLength, int first, int count);
    /// Each target pixel one source pixel (an axis that is not reduced: the nearest pixel).
    static AreaAxis single(std::vector<int> sourceIndex);

    int size() const { return int(begin_.size()); }
    int begin(int i) const { return begin_[size_t(i)]; }
    int end(int i) const { return end_[size_t(i)]; }
    /// The weight of the first and the last source pixel of a run (the same pixel when the run is one);
    /// those between weigh `inner()`.
    quint64 firstWeight(int i) const { return first_[size_t(i)]; }
    quint64 lastWeight(int i) const { return last_[size_t(i)]; }
    quint64 inner() const { return inner_; }
    quint64 total() const { return total_; }

private:
    std::vector<int> begin_, end_;
    std::vector<quint64> first_, last_;
    quint64 inner_ = 1, total_ = 1;
};

/// The target pixels x by y of the averaged source into `out` (RGB32) at `at`; `source` is RGB32 and holds
/// every source pixel the axes name.
void averageInto(const QImage& source, const AreaAxis& x, const AreaAxis& y, QImage& out, QPoint at);

/// The whole of `source` (any format) averaged into `target` (RGB32); null when memory runs out or a size is
/// empty.
QImage areaAverage(const QImage& source, QSize target);

#pragma once
// What a history chart shows, read back as the user reads it: the titles of the value axes on each side and
// the legend's visible labels. Header only, for the history window's suite and its user-level rows.

#include <QAbstractAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QStringList>

namespace fixture {

/// The titles of the vertical axes on the left (left = true) or the right of the chart.
inline QStringList axisTitles(const QChart* chart, bool left) {
    QStringList titles;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
        if ((axis->alignment() == Qt::AlignLeft) == left) titles.append(axis->titleText());
    return titles;
}

/// The tick labels of the vertical axis on the left (left = true) or the right, lowest first.
inline QStringList axisLabels(const QChart* chart, bool left) {
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical))
        if ((axis->alignment() == Qt::AlignLeft) == left)
            if (auto* ticks = qobject_cast<QCategoryAxis*>(axis)) return ticks->categoriesLabels();
    return {};
}

/// The legend's visible labels, in order (the markers show once the chart is laid out).
inline QStringList legendLabels(const QChart* chart) {
    QStringList labels;
    for (QLegendMarker* marker : chart->legend()->markers())
        if (marker->isVisible()) labels.append(marker->label());
    return labels;
}

} // namespace fixture

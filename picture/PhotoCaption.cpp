#include "PhotoCaption.h"

#include "PhotoLoader.h"
#include "PhotoSlot.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargin = 12;    // from the slot's edges: the unit's bezel hides nothing there
constexpr int kOutline = 3;    // the dark pen's width; half of it lies outside the letters
constexpr int kPixelSize = 22; // readable at arm's length on the unit's 640 x 360 screen

} // namespace

CaptionDate captionDateOf(const LoadedPicture& photo, const QString& path) {
    if (photo.taken.isValid()) return {photo.taken.date(), false};
    return {QFileInfo(path).lastModified().date(), true};
}

QString captionText(const QDate& date) {
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QFont captionFont() {
    QFont font;
    font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(kPixelSize);
    // Unhinted outlines: the path drawn is the same at any scale factor of the screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QRect captionRect(const QString& text) {
    const QFontMetrics metrics(captionFont());
    const QRect ink = metrics.boundingRect(text).adjusted(-kOutline, -kOutline, kOutline, kOutline);
    return QRect(
        QPoint(proto::PhotoWidth - kMargin - ink.width(), proto::PhotoHeight - kMargin - ink.height()),
        ink.size());
}

void drawCaption(QImage& picture, const QString& text) {
    if (text.isEmpty() || picture.isNull()) return;
    const QFont font = captionFont();
    const QRect box = captionRect(text);
    const QRect ink = QFontMetrics(font).boundingRect(text);
    QPainterPath path;
    // The baseline where the ink's bounding box lands inside the box, its outline included.
    path.addText(QPointF(box.left() + kOutline - ink.left(), box.top() + kOutline - ink.top()), font, text);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(box);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), kOutline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF8, 0xF8, 0xF8));
    p.drawPath(path);
}

bool captionsDrawable() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

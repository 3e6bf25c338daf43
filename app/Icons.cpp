#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kInk(38, 56, 78);
const QColor kAccent(34, 128, 196);
const QColor kWarm(232, 120, 40);

QPixmap canvas(int w, int h) {
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    return pm;
}

void pen(QPainter& p, const QColor& c, qreal w) {
    QPen pen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
}

QPixmap drawButton(const QString& name) {
    QPixmap pm = canvas(44, 44);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    if (name == "spdBtnOpen") { // folder
        p.setBrush(QColor(250, 204, 92));
        pen(p, kInk, 2);
        QPainterPath folder;
        folder.moveTo(5, 12);
        folder.lineTo(17, 12);
        folder.lineTo(21, 16);
        folder.lineTo(39, 16);
        folder.lineTo(39, 36);
        folder.lineTo(5, 36);
        folder.closeSubpath();
        p.drawPath(folder);
        p.setBrush(QColor(255, 226, 140));
        p.drawRect(QRectF(5, 20, 34, 16));
    } else if (name == "spdBtnFrame") { // dashed selection frame
        QPen dash(QColor(210, 0, 210), 2.5, Qt::DashLine);
        p.setPen(dash);
        p.drawRect(QRectF(6, 11, 32, 22));
        p.setBrush(QColor(210, 0, 210));
        p.setPen(Qt::NoPen);
        for (QPointF c : {QPointF(6, 11), QPointF(38, 11), QPointF(6, 33), QPointF(38, 33)})
            p.drawRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
    } else if (name == "spdBtnDL") { // arrow into the unit
        pen(p, kInk, 2);
        p.setBrush(QColor(220, 232, 244));
        p.drawRoundedRect(QRectF(6, 26, 32, 14), 2, 2);
        p.setBrush(kAccent);
        p.setPen(Qt::NoPen);
        const QPointF arrow[] = {{17, 4}, {27, 4}, {27, 16}, {33, 16}, {22, 27}, {11, 16}, {17, 16}};
        p.drawPolygon(arrow, 7);
    } else if (name == "spdBtnStop") { // stop square
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(208, 52, 44));
        p.drawRoundedRect(QRectF(9, 9, 26, 26), 4, 4);
    } else if (name == "spdBtnGetInfo") { // memory chip
        pen(p, kInk, 2);
        p.setBrush(QColor(90, 170, 110));
        p.drawRoundedRect(QRectF(11, 9, 22, 26), 2, 2);
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(6, 13 + i * 6), QPointF(11, 13 + i * 6));
            p.drawLine(QPointF(33, 13 + i * 6), QPointF(38, 13 + i * 6));
        }
    } else if (name == "spdBtnDel") { // waste bin
        pen(p, kInk, 2);
        p.setBrush(QColor(226, 230, 236));
        p.drawRect(QRectF(12, 13, 20, 25));
        p.drawLine(QPointF(8, 12), QPointF(36, 12));
        p.drawLine(QPointF(18, 8), QPointF(26, 8));
        for (int x : {17, 22, 27})
            p.drawLine(QPointF(x, 18), QPointF(x, 33));
    } else if (name == "spdBtnUpload") { // bar chart with an arrow out
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRect(QRectF(7, 26, 7, 12));
        p.drawRect(QRectF(16, 18, 7, 20));
        p.setBrush(kWarm);
        p.drawRect(QRectF(25, 22, 7, 16));
        pen(p, kInk, 2.5);
        p.drawLine(QPointF(30, 16), QPointF(30, 5));
        p.drawLine(QPointF(25, 10), QPointF(30, 5));
        p.drawLine(QPointF(35, 10), QPointF(30, 5));
    }
    return pm;
}

} // namespace

QIcon buttonIcon(const QString& buttonName) {
    const QPixmap pm = drawButton(buttonName);
    QIcon icon(pm);
    // A disabled button shows a faded picture, as the unit's owner expects from a greyed button.
    QPixmap faded = canvas(pm.width(), pm.height());
    QPainter p(&faded);
    p.setOpacity(0.35);
    p.drawPixmap(0, 0, pm);
    p.end();
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

QPixmap slotPicture(int slot, bool hasPhoto) {
    QPixmap pm = canvas(48, 50);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(4, 6, 40, 30);
    if (hasPhoto) {
        p.setPen(QPen(kInk, 2));
        p.setBrush(QColor(120, 186, 230));
        p.drawRoundedRect(frame, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 214, 80));
        p.drawEllipse(QPointF(34, 14), 4, 4);
        p.setBrush(QColor(64, 140, 72));
        const QPointF hill[] = {{5, 35}, {18, 19}, {28, 30}, {33, 25}, {43, 35}};
        p.drawPolygon(hill, 5);
    } else {
        p.setPen(QPen(QColor(90, 98, 110), 1.5, Qt::DashLine));
        p.setBrush(QColor(240, 242, 245, 160));
        p.drawRoundedRect(frame, 3, 3);
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 37, 48, 13), Qt::AlignCenter, QString::number(slot));
    return pm;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QPixmap pm = canvas(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 58, 96));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        p.setBrush(QColor(255, 208, 64));
        p.drawEllipse(QPointF(44, 20), 9, 9);
        p.setBrush(QColor(236, 242, 246));
        p.drawRoundedRect(QRectF(10, 30, 36, 24), 3, 3);
        p.setBrush(QColor(46, 126, 170));
        p.drawRect(QRectF(13, 33, 30, 18));
        icon.addPixmap(pm);
    }
    return icon;
}

#include "Splash.h"

#include "MyRule.h"
#include "ui_Splash.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

TfrmSplash* frmSplash = nullptr;

namespace {
QFont titleFont() {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(64);
    f.setBold(true);
    return f;
}

QFont subtitleFont() {
    QFont f(QStringLiteral("IPAPGothic"));
    f.setPixelSize(20);
    return f;
}

const QString kTitle = QStringLiteral("Kestrova");
const QString kSubtitle = QStringLiteral("表示ユニット フォトフレーム・計測データ");
} // namespace

SplashLayout splashLayout() {
    SplashLayout l;
    // The texts on the left, the sun alone at the top right: nothing written over anything else.
    l.titleBaseline = QPoint(40, 120);
    l.title = QFontMetrics(titleFont()).boundingRect(kTitle).translated(l.titleBaseline);
    l.subtitleBaseline = QPoint(44, l.title.bottom() + 36);
    l.subtitle = QFontMetrics(subtitleFont()).boundingRect(kSubtitle).translated(l.subtitleBaseline);
    l.sun = QRectF(500, 40, 96, 96);
    // The roof, and rows of panels that keep clear of its edges.
    const QPointF apex(300, 262), left(130, 392), right(470, 392);
    l.roof = QPolygonF({left, apex, right});
    const qreal slope = (apex.x() - left.x()) / (left.y() - apex.y()); // half-width gained per pixel down
    constexpr qreal kMargin = 12, kRowHeight = 22, kRowGap = 6, kCellWidth = 34, kCellGap = 5;
    for (qreal top = apex.y() + 46; top + kRowHeight <= left.y() - kMargin; top += kRowHeight + kRowGap) {
        const qreal half = (top - apex.y()) * slope - kMargin; // narrowest at the row's top
        const int cells = int((2 * half + kCellGap) / (kCellWidth + kCellGap));
        const qreal x0 = apex.x() - (cells * (kCellWidth + kCellGap) - kCellGap) / 2;
        for (int c = 0; c < cells; ++c)
            l.panels << QRectF(x0 + c * (kCellWidth + kCellGap), top, kCellWidth, kRowHeight);
    }
    return l;
}

QPixmap splashPicture(qreal dpr) {
    QPixmap pic(QSize(640, 480) * dpr);
    pic.setDevicePixelRatio(dpr); // drawn at the screen's own resolution, never scaled up afterwards
    const SplashLayout l = splashLayout();
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(18, 58, 96));
    sky.setColorAt(0.65, QColor(46, 126, 170));
    sky.setColorAt(1, QColor(236, 242, 246));
    p.fillRect(QRect(0, 0, 640, 480), sky);
    // The sun and a roof with panels: what the unit measures.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 208, 64));
    p.drawEllipse(l.sun);
    p.setBrush(QColor(30, 40, 52));
    p.drawPolygon(l.roof);
    p.setBrush(QColor(72, 110, 168));
    for (const QRectF& panel : l.panels)
        p.drawRect(panel);
    p.setPen(Qt::white);
    p.setFont(titleFont());
    p.drawText(l.titleBaseline, kTitle);
    p.setFont(subtitleFont());
    p.drawText(l.subtitleBaseline, kSubtitle);
    return pic;
}

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TfrmSplash>()) {
    ui->setupUi(this);
    setFixedSize(640, 480);

    QPixmap pic = splashPicture(devicePixelRatioF());
    versionText_ = QStringLiteral("Version ") + GetVersionText();
    {
        QPainter p(&pic);
        QFont f = p.font();
        f.setPointSize(10);
        p.setFont(f);
        p.setPen(Qt::black);
        const QFontMetrics fm(f);
        const int w = fm.horizontalAdvance(versionText_);
        const int h = fm.height();
        versionRect_ = QRect(width() - w - 10, height() - h, w, h);
        p.drawText(versionRect_, Qt::AlignLeft | Qt::AlignTop, versionText_);
    }
    ui->Image1->setPixmap(pic);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
    show();
    // Offscreen (tests, benchmarks) has no window opacity to animate.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    setWindowOpacity(0.0);
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(500);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

TfrmSplash::~TfrmSplash() = default;

QPixmap TfrmSplash::picture() const {
    return ui->Image1->pixmap();
}

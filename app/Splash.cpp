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

QPixmap splashPicture() {
    QPixmap pic(640, 480);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(18, 58, 96));
    sky.setColorAt(0.65, QColor(46, 126, 170));
    sky.setColorAt(1, QColor(236, 242, 246));
    p.fillRect(pic.rect(), sky);
    // The sun and a roof with panels: what the unit measures.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 208, 64));
    p.drawEllipse(QPointF(500, 120), 54, 54);
    p.setBrush(QColor(30, 40, 52));
    const QPointF roof[] = {{110, 360}, {250, 250}, {390, 360}};
    p.drawPolygon(roof, 3);
    p.setBrush(QColor(72, 110, 168));
    for (int i = 0; i < 4; ++i) {
        const QPointF panel[] = {{168.0 + i * 38, 318}, {196.0 + i * 38, 296}, {226.0 + i * 38, 296},
                                 {198.0 + i * 38, 318}};
        p.drawPolygon(panel, 4);
    }
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 60, 640, 90), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Kestrova"));
    QFont sub(QStringLiteral("IPAPGothic"));
    sub.setPixelSize(20);
    p.setFont(sub);
    p.drawText(QRect(0, 150, 640, 40), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("表示ユニット フォトフレーム・計測データ"));
    return pic;
}

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TfrmSplash>()) {
    ui->setupUi(this);
    setFixedSize(640, 480);

    QPixmap pic = splashPicture();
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

QPixmap TfrmSplash::picture() const { return ui->Image1->pixmap(); }

/*
 * Draws a fixed-size splash window by hand and keeps it on top, centred on the primary screen.
 * Close requests are refused, so the window goes away only by being hidden or deleted.
 */
#include "SplashUnit.h"

#include "CommUtils.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("SplashForm");
    setFixedSize(300, 164);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // The window is centred by integer halves: on a 1920×1080 screen at the origin it lands at
        // (810, 458). Without a primary screen it stays where Qt places it.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(24, 60, 120));
    g.setColorAt(1, QColor(8, 20, 48));
    p.fillRect(rect(), g);
    p.setPen(QColor(120, 170, 240));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(0, 30, 0, -60), Qt::AlignCenter, AppTitle);
    f.setPointSize(9);
    f.setBold(false);
    p.setFont(f);
    p.drawText(rect().adjusted(0, 90, 0, -20), Qt::AlignCenter, "正在启动，请稍候…");
}

void TSplashForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

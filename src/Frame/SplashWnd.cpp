/*
 * Draws the picture when the window is shown, fits the window to it, centres it and keeps the
 * pixmap for later paints.
 */
#include "Frame/SplashWnd.h"

#include "Frame/ProductArt.h"
#include "Platform/Objects/Messages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setWindowTitle(Messages::Text(QStringLiteral("MSG_PY_TITLE")));
    setWindowIcon(GetProductIcon());
    // Qt no longer erases the background first, so the picture has to cover the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSplashWnd::Show()
{
    m_bitmap = DrawSplashBitmap();
    // In device-independent units: 800 pixels at ratio 2 give a width of 400.
    setFixedSize(m_bitmap.deviceIndependentSize().toSize());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect whole = screen->geometry();
        move(whole.x() + (whole.width() - width()) / 2, whole.y() + (whole.height() - height()) / 2);
    }
    show();
    repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bitmap);
}

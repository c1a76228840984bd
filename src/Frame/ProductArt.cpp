/*
 * Paints the program's icon and the splash picture in code, so no image file is needed. Both use
 * PaintSheet, which measures in fractions of the square's side and so serves a 16 pixel icon as
 * well as the 150 pixel sheet of the splash. The splash adds a gradient and three texts at fixed
 * places.
 */
#include "Frame/ProductArt.h"

#include "Frame/ProgramVersion.h"
#include "Platform/Objects/Messages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace
{
const QColor Ink(0x1d, 0x3a, 0x5f);
const QColor Paper(0xf4, 0xf1, 0xe8);
const QColor Accent(0xd9, 0x7a, 0x2b);

// A sheet with a folded corner and three lines of text, with a scan beam across it, filling the square.
void PaintSheet(QPainter& painter, const QRectF& square)
{
    const qreal s = square.width();
    // With a side of 100 at the origin the sheet spans 18 to 82 across and 8 to 92 down, which
    // centres it.
    const QRectF sheet(square.left() + s * 0.18, square.top() + s * 0.08, s * 0.64, s * 0.84);
    const qreal fold = s * 0.18;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    // The top right corner is cut off: with a side of 100 the edge runs from (64, 8) to (82, 26).
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    // The lower bound keeps small icons legible: a side of 16 would give a pen of 0.67 and gets 1,
    // a side of 48 gets 2.
    painter.setPen(QPen(Ink, qMax(1.0, s / 24)));
    painter.setBrush(Paper);
    painter.drawPath(outline);
    for (int line = 0; line < 3; ++line) {
        const qreal y = sheet.top() + sheet.height() * (0.35 + 0.18 * line);
        painter.drawLine(QPointF(sheet.left() + s * 0.1, y), QPointF(sheet.right() - s * 0.1, y));
    }
    // Drawn last, so the beam lies over the text lines; it also reaches beyond the sheet on both
    // sides.
    painter.setPen(QPen(Accent, qMax(1.5, s / 12), Qt::SolidLine, Qt::RoundCap));
    const qreal beam = square.top() + s * 0.55;
    painter.drawLine(QPointF(square.left() + s * 0.06, beam), QPointF(square.right() - s * 0.06, beam));
}
} // namespace

QPixmap DrawProductIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it must be filled before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintSheet(painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon GetProductIcon()
{
    QIcon icon;
    // Each size is painted anew, not scaled, so the least pen widths take effect.
    for (const int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(DrawProductIcon(size));
    return icon;
}

QPixmap DrawSplashBitmap()
{
    const QSize size(480, 280);
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, Ink.lighter(130));
    background.setColorAt(1, Ink);
    painter.fillRect(pixmap.rect(), background);
    PaintSheet(painter, QRectF(28, 60, 150, 150));

    QFont title = painter.font();
    // Sized in pixels, since the rectangles for the texts are fixed in pixels too.
    title.setPixelSize(46);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Paper);
    painter.drawText(QRectF(196, 78, 270, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     Messages::Text(QStringLiteral("MSG_PY_TITLE")));
    QFont small = painter.font();
    small.setPixelSize(15);
    // The copy starts from the title font set above, which is bold.
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRectF(198, 140, 270, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     Messages::Format(QStringLiteral("MSG_PY_VERSION"), {GetProgramVersionText()}));
    painter.setPen(Accent);
    painter.drawText(QRectF(198, 232, 270, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     Messages::Text(QStringLiteral("MSG_PY_SPLASH_STARTING")));
    return pixmap;
}

/*
 * Paints the commands' icons in code instead of loading them from image files. GetCommandIcon
 * makes one pixmap per size, scales the painter so that Draw can work in 32-unit coordinates, and
 * adds a greyed copy for the disabled state. Draw picks the picture by command and builds it from
 * the small shape helpers. The helpers set the pen and brush they need and leave them changed, so
 * each new shape has to set its own.
 */
#include "Frame/CommandIcons.h"

#include "Shell/CommandTable.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <cmath>

namespace
{
const QColor Ink(0x33, 0x4d, 0x80);
const QColor Green(0x2a, 0x8c, 0x3a);
const QColor Red(0xc8, 0x2a, 0x2a);

// Everything is drawn on a 32-unit square.
void Page(QPainter& p, QRectF rect = QRectF(7, 4, 18, 24))
{
    p.setPen(QPen(Ink, 2));
    p.setBrush(Qt::white);
    p.drawRect(rect);
}

// The head is two strokes running back from the tip, each 6 units along the shaft and 6 to the
// side.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The lower bound of 1 avoids a division by zero when both points coincide. From (12,18) to
    // (28,18), d is (6,0) and n is (0,6), so the head's strokes end at (22,24) and (22,12).
    const QPointF d = (to - from) / std::max(1.0, std::hypot(to.x() - from.x(), to.y() - from.y())) * 6;
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - d + n);
    p.drawLine(to, to - d - n);
}

void Plus(QPainter& p, QPointF c, const QColor& colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
    p.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
}

// A page under a curved arrow turning right (clockwise) or left over the given span.
void Turn(QPainter& p, bool right, int spanDegrees)
{
    Page(p, QRectF(11, 12, 10, 15));
    p.setPen(QPen(Green, 2.5, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QPointF centre(16, 15);
    const double rx = 12, ry = 11;
    // Qt counts angles counter-clockwise from three o'clock, in sixteenths of a degree. A right
    // turn therefore starts at nine o'clock with a negative span: 120 degrees end at 60, the upper
    // right.
    const int start = right ? 180 : 0;
    const int span = right ? -spanDegrees : spanDegrees;
    p.drawArc(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), start * 16, span * 16);
    // The head at the arc's end, pointing along the turn.
    const double end = qDegreesToRadians(double(start + span));
    // The sine is subtracted because y grows downwards; an end angle of 60 gives about (22, 5.5).
    const QPointF tip(centre.x() + rx * std::cos(end), centre.y() - ry * std::sin(end));
    const double sign = right ? 1 : -1;
    // The direction is a circle's tangent, close to that of this nearly round ellipse. At 60
    // degrees a right turn gives about (0.87, 0.5), to the right and down.
    QPointF along(sign * std::sin(end), sign * std::cos(end));
    along /= std::hypot(along.x(), along.y());
    const QPointF across(-along.y(), along.x());
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    // The point lies 5 units beyond the arc's end and the base 2 units behind it, so the head
    // covers the flat end of the line.
    p.drawPolygon(QPolygonF({tip + along * 5, tip - along * 2 + across * 5, tip - along * 2 - across * 5}));
}

// A triangle pointing left or right, doubled for a step by document.
void Step(QPainter& p, bool forward, bool twice, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        // A doubled triangle spans 8 to 20 and 18 to 30, overlapping by 2 units; a single one
        // spans 11 to 23.
        const double x = twice ? 8 + i * 10 : 11;
        QPolygonF triangle = forward ? QPolygonF({QPointF(x, 8), QPointF(x + 12, 16), QPointF(x, 24)})
                                     : QPolygonF({QPointF(x + 12, 8), QPointF(x, 16), QPointF(x + 12, 24)});
        p.drawPolygon(triangle);
    }
}

// Draws the command's picture on the 32-unit square; false for a command without one.
bool Draw(QPainter& p, int32_t command)
{
    using namespace Command;
    switch (command) {
    case Scan:
        Page(p);
        // The bar reaches past both sides of the page, so it is painted after it.
        p.fillRect(QRectF(3, 14, 26, 4), QColor(0x4c, 0xc3, 0x5a));
        break;
    case CancelScan:
        p.setPen(QPen(Red, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
        break;
    case RescanTasks:
        p.setPen(QPen(Ink, 2));
        // The arcs run counter-clockwise from 30 to 180 and from 210 to 360 degrees. Their ends at
        // the left and right get the heads below, one pointing down and one up.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        p.setBrush(Ink);
        p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(10, 14), QPointF(7, 19)}));
        p.drawPolygon(QPolygonF({QPointF(22, 18), QPointF(28, 18), QPointF(25, 13)}));
        break;
    case ExportDefault:
    case ExportToFolder:
    case ExportToFtp:
    case ExportToServer:
    case ExportByScript:
        Page(p, QRectF(4, 4, 16, 22));
        // The arrow starts inside the page and ends outside it, so the page comes first.
        Arrow(p, QPointF(12, 18), QPointF(28, 18), Green);
        break;
    case NewBatch:
        p.setPen(QPen(Ink, 2));
        p.setBrush(QColor(0xf2, 0xd4, 0x8a));
        p.drawRect(QRectF(3, 9, 20, 17));
        Plus(p, QPointF(24, 9), Green);
        break;
    case AddImageFiles:
        Page(p, QRectF(4, 6, 17, 22));
        Plus(p, QPointF(24, 9), Green);
        break;
    case EditDelete:
        p.setPen(QPen(Red, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(9, 9, 23, 23);
        p.drawLine(23, 9, 9, 23);
        break;
    case CollapseAll:
        p.setPen(QPen(Ink, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 8, 16, 16));
        p.drawLine(12, 16, 20, 16);
        break;
    case RotateLeft:
        Turn(p, false, 120);
        break;
    case RotateRight:
        Turn(p, true, 120);
        break;
    case Rotate180:
        // The half turn differs from the right turn only in its arc, which is twice as long.
        Turn(p, true, 240);
        break;
    case CropTool:
        p.setPen(QPen(Ink, 3));
        // Two right angles with corners at (9,23) and (23,9) cross to frame the square between 9
        // and 23.
        p.drawLine(9, 3, 9, 23);
        p.drawLine(9, 23, 29, 23);
        p.drawLine(3, 9, 23, 9);
        p.drawLine(23, 9, 23, 29);
        break;
    case EraseTool:
        p.setPen(QPen(Ink, 2));
        p.setBrush(QColor(0xf0, 0x9a, 0xa8));
        p.drawPolygon(QPolygonF({QPointF(6, 20), QPointF(18, 8), QPointF(27, 17), QPointF(15, 29)}));
        break;
    case ZoomIn:
    case ZoomOut:
        p.setPen(QPen(Ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(4, 4, 18, 18));
        p.drawLine(19, 19, 28, 28);
        p.setPen(QPen(Ink, 2));
        p.drawLine(9, 13, 17, 13);
        // Both zoom commands share the lens and the horizontal stroke; this vertical one turns the
        // minus into a plus.
        if (command == ZoomIn)
            p.drawLine(13, 9, 13, 17);
        break;
    case PreviousPage:
        Step(p, false, false, Ink);
        break;
    case NextPage:
        Step(p, true, false, Ink);
        break;
    case PreviousDocument:
        Step(p, false, true, Ink);
        break;
    case NextDocument:
        Step(p, true, true, Ink);
        break;
    case PreviousWaitingDocument:
        // Only the colour tells the steps to waiting documents from the plain document steps.
        Step(p, false, true, QColor(0xd0, 0x80, 0x10));
        break;
    case NextWaitingDocument:
        Step(p, true, true, QColor(0xd0, 0x80, 0x10));
        break;
    case ConfirmRescan:
        p.setPen(QPen(Green, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(13, 24), QPointF(26, 8)}));
        break;
    default:
        // Nothing has been painted at this point, so the caller has to discard the pixmap.
        return false;
    }
    return true;
}

// The greyed form: every colour becomes a light grey of its brightness, so no line stays dark.
QPixmap Greyed(const QPixmap& pixmap)
{
    // The loop reads and writes whole QRgb values with unmultiplied alpha, which this format
    // guarantees.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Maps brightness 0 to 255 onto 150 to 245: black becomes 150, a middle grey of 128
            // becomes 197 and white 245. The alpha is kept, so smoothed edges stay smooth.
            const int grey = 150 + qGray(line[x]) * 95 / 255;
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}
} // namespace

QIcon GetCommandIcon(int32_t command)
{
    QIcon icon;
    // The menus', the view toolbars' and the main toolbar's sizes, each drawn for its own size.
    for (const int size : {16, 20, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 16 the factor is 0.5, so a 2-unit line comes out one pixel wide.
        p.scale(size / 32.0, size / 32.0);
        const bool drawn = Draw(p, command);
        // Painting has to end before the pixmap is read by Greyed and handed to the icon.
        p.end();
        // An unknown command fails at the first size, so the result is a null icon rather than a
        // partly filled one.
        if (!drawn)
            return {};
        icon.addPixmap(pixmap, QIcon::Normal);
        // With its own disabled pixmap the icon does not depend on the greying of the current
        // style.
        icon.addPixmap(Greyed(pixmap), QIcon::Disabled);
    }
    return icon;
}

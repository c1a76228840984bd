#include "Frame/CommandIcons.h"

#include "Shell/CommandTable.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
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

void Turn(QPainter& p, bool right, int spanDegrees)
{
    Page(p, QRectF(10, 10, 14, 18));
    p.setPen(QPen(Green, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF arc(4, 3, 24, 20);
    p.drawArc(arc, (right ? 150 : 30) * 16, (right ? -1 : 1) * spanDegrees * 16);
    const QPointF tip = right ? QPointF(26, 10) : QPointF(6, 10);
    p.drawLine(tip, tip + QPointF(right ? -5 : 5, -2));
    p.drawLine(tip, tip + QPointF(0, -6));
}

// A triangle pointing left or right, doubled for a step by document.
void Step(QPainter& p, bool forward, bool twice, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        const double x = twice ? 8 + i * 10 : 11;
        QPolygonF triangle = forward ? QPolygonF({QPointF(x, 8), QPointF(x + 12, 16), QPointF(x, 24)})
                                     : QPolygonF({QPointF(x + 12, 8), QPointF(x, 16), QPointF(x + 12, 24)});
        p.drawPolygon(triangle);
    }
}
} // namespace

QIcon GetCommandIcon(int32_t command, int size)
{
    using namespace Command;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    switch (command) {
    case Scan:
        Page(p);
        p.fillRect(QRectF(3, 14, 26, 4), QColor(0x4c, 0xc3, 0x5a));
        break;
    case CancelScan:
        p.setPen(QPen(Red, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
        break;
    case RescanTasks:
        p.setPen(QPen(Ink, 2));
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
        Turn(p, true, 240);
        break;
    case CropTool:
        p.setPen(QPen(Ink, 3));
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
        return {};
    }
    p.end();
    return QIcon(pixmap);
}

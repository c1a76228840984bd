/*
 * Draws the tree's icons with painter calls and serves them from a table built at the first
 * request, one normal and one dimmed pixmap per cell number. A cell is a base shape, batch,
 * document or page, with at most one mark drawn over it. The coordinates are fixed for 16 × 15
 * pixels, so a change of the cell size means redrawing the shapes.
 */
#include "Frame/BatchTreeIcons.h"

#include "Workspace/Selection/BatchTreeRules.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace
{
const QColor Outline(0x50, 0x50, 0x50);

// A stack of sheets in the colour of the batch's export stage.
void DrawBatch(QPainter& p, const QColor& fill)
{
    // With a one-pixel pen Qt's rectangles come out one pixel larger than their size: the front
    // sheet covers 1 to 11 across and 4 to 13 down. The rear sheet goes first, so that the front
    // one overlaps it.
    p.setPen(Outline);
    p.setBrush(fill.lighter(130));
    p.drawRect(4, 1, 10, 9);
    p.setBrush(fill);
    p.drawRect(1, 4, 10, 9);
}

// A folded sheet.
void DrawDocument(QPainter& p, const QColor& fill)
{
    QPainterPath path;
    path.moveTo(2, 1);
    path.lineTo(10, 1);
    path.lineTo(13, 4);
    path.lineTo(13, 13);
    path.lineTo(2, 13);
    path.closeSubpath();
    p.setPen(Outline);
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

void DrawPage(QPainter& p, const QColor& fill)
{
    p.setPen(Outline);
    p.setBrush(fill);
    p.drawRect(3, 1, 9, 12);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    for (int y = 4; y <= 10; y += 3)
        p.drawLine(5, y, 10, y);
}

// Marks drawn over the bottom right corner.
void DrawCheck(QPainter& p)
{
    p.setPen(QPen(QColor(0x1C, 0x8C, 0x2C), 2));
    p.drawLine(8, 10, 10, 13);
    p.drawLine(10, 13, 15, 6);
}

void DrawHourglass(QPainter& p, const QColor& colour)
{
    // Without a pen the fill ends before coordinate 15, which keeps the lower half inside the 15
    // pixel rows.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygon({QPoint(9, 7), QPoint(15, 7), QPoint(12, 11)}));
    p.drawPolygon(QPolygon({QPoint(12, 11), QPoint(9, 15), QPoint(15, 15)}));
}

void DrawWarning(QPainter& p)
{
    p.setPen(QColor(0x80, 0x50, 0x00));
    p.setBrush(QColor(0xF8, 0xC0, 0x20));
    p.drawPolygon(QPolygon({QPoint(11, 6), QPoint(15, 14), QPoint(7, 14)}));
    p.drawLine(11, 9, 11, 11);
}

// Rescan: a blue circular arrow.
void DrawRescan(QPainter& p)
{
    p.setPen(QPen(QColor(0x20, 0x60, 0xD0), 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: the
    // arc starts at the top and runs 270 degrees, leaving the upper right quarter open. The short
    // line at its start is the arrow's head.
    p.drawArc(QRect(8, 7, 7, 7), 90 * 16, 270 * 16);
    p.drawLine(11, 7, 13, 5);
}

QPixmap DrawCell(int cell)
{
    QPixmap pixmap(BatchTreeIconWidth, BatchTreeIconHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The batch cells share this one colour, so the mark alone tells them apart; the two
    // hourglasses differ only in being blue or green.
    const QColor batchColour(0xE8, 0xC8, 0x70);
    const QColor sheet(Qt::white);
    switch (cell) {
    case BatchTreeIcon::BatchBefore:
        DrawBatch(p, batchColour);
        break;
    case BatchTreeIcon::BatchComplete:
        DrawBatch(p, batchColour);
        DrawCheck(p);
        break;
    case BatchTreeIcon::BatchProcess:
        DrawBatch(p, batchColour);
        DrawHourglass(p, QColor(0x20, 0x60, 0xD0));
        break;
    case BatchTreeIcon::BatchPartlyExported:
        DrawBatch(p, batchColour);
        DrawHourglass(p, QColor(0x1C, 0x8C, 0x2C));
        break;
    case BatchTreeIcon::BatchRescanReady:
        DrawBatch(p, batchColour);
        DrawRescan(p);
        break;
    case BatchTreeIcon::Document:
        DrawDocument(p, QColor(0xF4, 0xE8, 0xC0));
        break;
    case BatchTreeIcon::DocumentExported:
        DrawDocument(p, QColor(0xF4, 0xE8, 0xC0));
        DrawCheck(p);
        break;
    case BatchTreeIcon::DocumentConfirmed:
        DrawDocument(p, QColor(0xF4, 0xE8, 0xC0));
        DrawRescan(p);
        break;
    case BatchTreeIcon::Page:
        DrawPage(p, sheet);
        break;
    case BatchTreeIcon::PageExported:
        DrawPage(p, sheet);
        DrawCheck(p);
        break;
    case BatchTreeIcon::PageSizeMessage:
        DrawPage(p, sheet);
        DrawWarning(p);
        break;
    case BatchTreeIcon::PageConfirmed:
        DrawPage(p, sheet);
        DrawRescan(p);
        break;
    // A number without a case keeps its place in the table as a fully transparent cell.
    default:
        break;
    }
    return pixmap;
}

QPixmap Dimmed(const QPixmap& cell)
{
    QPixmap pixmap(cell.size());
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Painting at 40 percent onto a transparent pixmap fades the shape and leaves the surroundings
    // clear, so the row's background shows through.
    p.setOpacity(0.4);
    p.drawPixmap(0, 0, cell);
    return pixmap;
}
} // namespace

const QPixmap& GetBatchTreeIconCell(int cell, bool dimmed)
{
    // Built on first use and not at program start, because a QPixmap needs the running GUI
    // application. The references returned stay valid, as the table is never changed afterwards.
    static const auto cells = [] {
        std::array<std::array<QPixmap, 2>, BatchTreeIcon::Count> made;
        for (int i = 0; i < BatchTreeIcon::Count; ++i) {
            made[i][0] = DrawCell(i);
            made[i][1] = Dimmed(made[i][0]);
        }
        return made;
    }();
    // Out-of-range numbers are clamped: -1 gives the first cell, a number past the end the last.
    return cells[std::clamp(cell, 0, int(BatchTreeIcon::Count) - 1)][dimmed ? 1 : 0];
}

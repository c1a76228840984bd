/*
 * Paints the page view. One paint pass moves the painter from viewport to content coordinates by
 * the scroll position, fills the background and walks the tiles in order, drawing each tile's
 * document band, picture, page number and frame. Document captions follow, since they lie on top
 * of the bands, and the drag tool, focus rectangle, insertion mark and rubber band come last,
 * above everything else. Painting also leaves state behind: the rectangle of the link in the
 * rescan prompt, and the list of captions that did not fit their space.
 */
#include "PageView/PageView.h"

#include "PageView/Model/PageThumbnail.h"
#include "PageView/Model/ThumbnailImageNode.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppSettings.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"
#include "Workspace/Items/Page.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <array>

using namespace PageViewGeometry;
using namespace Qt::StringLiterals;

namespace
{
const QColor BackgroundColor(236, 236, 236);
const QColor BandColor(0xCB, 0xD7, 0xE4);
const QColor LabelStripColor(0x9A, 0xC2, 0xE6);
const QColor FrameColor(0xB4, 0xB4, 0xB4);
const QColor SelectedFrameColor(0xEB, 0xA3, 0x45);
const QColor ShadowColor(0x96, 0x96, 0x96);
const QColor SelectedShadowColor(0xCE, 0x78, 0x4A);
const QColor CutVeilColor(0x95, 0x95, 0x95, 45);
// Shared by the coloured strip in DrawDocumentBand and the caption rectangles in
// DrawDocumentLabels, so captions stay on their strip when it changes.
constexpr int32_t LabelStripHeight = MarginY - 5;
constexpr int32_t LabelInset = 5;
constexpr int32_t FocusMargin = 5;
const QString LeftArrow = QStringLiteral("<< ");
const QString RightArrow = QStringLiteral(" >>");

// CViewRect's right and bottom lie one past the last pixel, while QRect::right() is the last pixel
// itself. Going through width and height keeps the size: left 10 and right 30 give a QRect 20 wide
// whose right() is 29.
QRect ToQRect(const CViewRect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

QFont ArialFont(int points, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// The page number at the picture's bottom right: white letters with a dark outline, which read on light
// and dark pages alike.
// Draws the number in the picture's lower right corner; gives the width and height it takes.
QSize DrawPageNumber(QPainter& painter, const QRect& image, int32_t number)
{
    const QFont font = ArialFont(11, true);
    const QString text = QString::number(number);
    const QFontMetrics metrics(font);
    QPainterPath path;
    // addText takes the baseline, so the descent is subtracted to keep the whole glyph height
    // above the picture's lower edge.
    path.addText(QPointF(image.right() - metrics.horizontalAdvance(text) - 2, image.bottom() - metrics.descent() - 1),
                 font, text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the glyph outline, so half of its 3 pixels falls inside the
    // letters. Filling afterwards covers that half and leaves a rim of about 1.5 pixels; the
    // reverse order would thin the white.
    painter.strokePath(path, QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, Qt::white);
    painter.restore();
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// A frame line that shows on any picture: the colour, broken by dashes of black or white, whichever
// differs more from it.
void DrawContrastingRect(QPainter& painter, const QRectF& rect, const QColor& colour, qreal width)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(rect);
    // Dash lengths count in pen widths: at width 2 the pattern 3, 3 gives 6 pixels of dash and 6
    // of gap. The flat cap keeps dashes from growing into the gaps, where the solid colour beneath
    // must show.
    QPen dashes(qGray(colour.rgb()) < 128 ? Qt::white : Qt::black, width, Qt::CustomDashLine, Qt::FlatCap,
                Qt::MiterJoin);
    dashes.setDashPattern({3, 3});
    painter.setPen(dashes);
    painter.drawRect(rect);
}

// The picture while a page's picture loads: a white page with three grey dots.
void DrawLoadingPicture(QPainter& painter, const QRect& image)
{
    painter.fillRect(image, Qt::white);
    // The dot radius is a twentieth of the shorter side, but at least 2. A 200 by 300 picture gets
    // radius 10 and centres 30 apart, which leaves gaps of 10.
    const int dot = std::max(2, std::min(image.width(), image.height()) / 20);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xB0, 0xB0, 0xB0));
    const QPoint centre = image.center();
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(QPoint(centre.x() + i * 3 * dot, centre.y()), dot, dot);
    painter.setBrush(Qt::NoBrush);
}

// The picture of a page whose image is missing: a crossed page with the name of the file it came from.
void DrawDeletedPicture(QPainter& painter, const QRect& image, const CPage& page)
{
    painter.fillRect(image, Qt::white);
    // The cross takes a quarter of the shorter side and its pen an eighth of that, with minimums
    // so that tiny pictures still show it: a shorter side of 160 gives a cross of 40 drawn 5
    // thick.
    const int side = std::max(4, std::min(image.width(), image.height()) / 4);
    const QRect cross(image.center().x() - side / 2, image.center().y() - side / 2, side, side);
    painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), std::max(1, side / 8)));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    const QString name = page.SourceInfo->SourceFile;
    if (!name.isEmpty()) {
        painter.setPen(Qt::black);
        const QRect text(image.left() + 2, cross.bottom() + 2, image.width() - 4, image.bottom() - cross.bottom() - 2);
        // Eliding in the middle keeps both the start of the name and its extension readable.
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(name, Qt::ElideMiddle, text.width()));
    }
}
// The three server-state icons: a changed server page (orange, a pencil stroke), a new page in a server
// document (green, a plus), a page outside the server's documents (blue, a star of two strokes).
const QImage& ServerStateIcon(int32_t index)
{
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The index must be 0 to 2; DrawTile filters out negative values before
    // calling.
    static const std::array<QImage, 3> icons = [] {
        std::array<QImage, 3> made;
        const QColor colours[] = {QColor(0xE0, 0x80, 0x20), QColor(0x30, 0xA0, 0x40), QColor(0x30, 0x70, 0xD0)};
        for (int32_t i = 0; i < 3; ++i) {
            QImage icon(14, 14, QImage::Format_ARGB32_Premultiplied);
            icon.fill(Qt::transparent);
            QPainter painter(&icon);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(colours[i]);
            // The half-pixel offset centres the 1 pixel outline so that it just fills the 14 pixel
            // image from edge to edge without being cut.
            painter.drawEllipse(QRectF(0.5, 0.5, 13, 13));
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
            if (i == 0) {
                painter.drawLine(QPointF(4, 10), QPointF(10, 4));
            } else {
                // Icons 1 and 2 share this plus; icon 2 then adds two thinner diagonals to make
                // the star.
                painter.drawLine(QPointF(7, 3.5), QPointF(7, 10.5));
                painter.drawLine(QPointF(3.5, 7), QPointF(10.5, 7));
                if (i == 2) {
                    painter.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap));
                    painter.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
                    painter.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
                }
            }
            made[size_t(i)] = icon;
        }
        return made;
    }();
    return icons[size_t(index)];
}
} // namespace

void CPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPoint scroll = GetScrollPosition();
    painter.translate(-scroll);
    const QRect clipRect = event->rect().translated(scroll);
    // Built from left plus width, because CViewRect needs the edge one past the last pixel: an
    // area 100 wide starting at 0 ends at 100, where QRect::right() would give 99.
    const CViewRect clip{clipRect.left(), clipRect.top(), clipRect.left() + clipRect.width(),
                         clipRect.top() + clipRect.height()};
    painter.fillRect(clipRect, BackgroundColor);
    if (ShowsRescanPrompt()) {
        // The prompt is centred in the viewport and does not scroll, so the shift is taken back
        // while it is drawn and then put on again for the tiles.
        painter.translate(scroll);
        DrawRescanPrompt(painter);
        painter.translate(-scroll);
    }

    const CViewRect visible = GetVisibleRect();
    const bool freeZoom = GetAppSettings().ThumbnailScale == Scale::Zoom;
    QList<CDocument*> documents;
    QSet<CDocument*> seen;
    for (int32_t i = 0; i < m_tiles.GetCount(); ++i) {
        CPageThumbnail* tile = m_tiles.GetTile(i);
        const CViewRect& rect = tile->GetTileRect();
        // Stopping here relies on tiles being ordered by their top edge. A tile must lie below
        // both the visible area and the painted area, since the documents are gathered from the
        // first and the drawing may depend on either.
        if (rect.top >= visible.bottom && rect.top >= clip.bottom)
            break;
        // Documents are gathered from the whole visible area even when only a small part is
        // repainted, because DrawDocumentLabels rebuilds the list of cut captions from them. The
        // set keeps out duplicates, the list keeps tile order.
        if (rect.Intersects(visible)) {
            if (CDocument* document = tile->GetDocument(); document && !seen.contains(document)) {
                seen.insert(document);
                documents << document;
            }
        }
        if (!IsTileDrawn(rect, visible, clip, freeZoom))
            continue;
        DrawTile(painter, tile);
        if (tile->GetItem()->GetClipboardMark() == ClipboardMark::Cut) {
            // The picture rectangle is read after DrawTile, which may have loaded the page and so
            // changed it. The veil colour is mostly transparent, with alpha 45 of 255, so the
            // picture still shows through.
            const CViewRect veil = tile->GetImageRect().Intersected(visible);
            if (!veil.IsEmpty())
                painter.fillRect(ToQRect(veil), CutVeilColor);
        }
    }
    if (!documents.isEmpty())
        DrawDocumentLabels(painter, documents);
    DrawOverlays(painter);
}

bool CPageView::ShowsRescanPrompt() const
{
    // The prompt is for a batch that has no items but does have an ID; -1 stands for none.
    const CBatch* batch = GetBatch();
    return batch && !batch->First() && batch->QVBatchID != -1;
}

void CPageView::DrawRescanPrompt(QPainter& painter)
{
    const QRect client = viewport()->rect();
    // Shortens the text to the viewport's width and returns what is left of it with a box centred
    // on the given point, one pixel wider on each side than the text.
    const auto box = [&](const QString& text, const QFont& font, QPoint centre) {
        const QFontMetrics metrics(font);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, client.width());
        const QSize size(metrics.horizontalAdvance(shown), metrics.height());
        return std::pair{shown, QRect(centre.x() - size.width() / 2 - 1, centre.y() - size.height() / 2,
                                      size.width() + 2, size.height())};
    };
    const QFont textFont = ArialFont(12, false);
    QFont linkFont = textFont;
    linkFont.setUnderline(true);
    const auto [first, firstBox] =
        box(Messages::Text(u"MSG_PY_ENTIRE_BATCH_RESCAN_PROMPT"_s), textFont, client.center());
    const QFontMetrics linkMetrics(linkFont);
    const QPoint linkCentre = client.center() + QPoint(0, firstBox.height() / 2 + linkMetrics.height() / 2 + 5);
    const auto [link, linkBox] = box(Messages::Text(u"MSG_PY_LOAD_INIT_DOCUMENTS_PROMPT"_s), linkFont, linkCentre);
    painter.save();
    painter.setFont(textFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(firstBox, Qt::AlignCenter | Qt::TextSingleLine, first);
    painter.setFont(linkFont);
    painter.setPen(palette().color(QPalette::Link));
    painter.drawText(linkBox, Qt::AlignCenter | Qt::TextSingleLine, link);
    painter.restore();
    // Kept in viewport coordinates, because paintEvent has undone the scroll shift at this point.
    // Anything compared with it must not have the scroll position added.
    m_linkRect = linkBox;
}

// Draws from the back to the front: the band, the picture with its number clipped to the picture,
// then the frame and shadow around it and the server-state icon on top. Expects a painter in
// content coordinates.
void CPageView::DrawTile(QPainter& painter, CPageThumbnail* tile)
{
    CPage* page = tile->GetItem();
    if (tile->GetDocument()) {
        DrawDocumentBand(painter, tile);
        // A placeholder tile has no picture to show, so its band is all that is drawn.
        if (tile->IsPlaceholder())
            return;
    }
    tile->RequestImage();
    const QRect image = ToQRect(tile->GetImageRect());
    // The clip keeps the picture and number inside the image rectangle. It has to be restored
    // before the frame is drawn, as the frame lies wholly outside that rectangle.
    painter.save();
    painter.setClipRect(image, Qt::IntersectClip);
    const CThumbnailImageNode* node = tile->GetImageNode();
    if (page->IsImageMissing) {
        // A page whose image is missing can still show the server's thumbnail, provided it has a
        // server ID and the thumbnail really holds an image; otherwise the crossed page is drawn.
        if (page->QVPageID != -1 && page->HasServerThumbnail && !page->GetServerThumbnail().isNull())
            painter.drawImage(image, page->GetServerThumbnail());
        else
            DrawDeletedPicture(painter, image, *page);
    } else if (GetAppSettings().ThumbnailScale != Scale::Zoom) {
        // The scaled image is drawn at its own size, without resampling. Small pictures, and pages
        // whose scaled image is not there yet, fall back to the preview, and without that to the
        // loading dots.
        if (node && !IsSmallImage(tile->GetImageRect()) && !node->Scaled.isNull()) {
            painter.drawImage(image.topLeft(), node->Scaled);
        } else if (node && !node->Preview.isNull()) {
            // A preview of matching height is copied pixel for pixel, which is quicker and
            // sharper; any other is stretched to fill the picture.
            if (node->Preview.height() == image.height())
                painter.drawImage(image.topLeft(), node->Preview);
            else
                painter.drawImage(image, node->Preview);
        } else {
            DrawLoadingPicture(painter, image);
        }
    } else {
        const QImage* bitmap = nullptr;
        if (!m_storage->GetPageBitmap(tile, bitmap)) {
            // Loading the page may have taught it its size: the picture moves.
            painter.setClipRect(ToQRect(tile->GetImageRect()));
        }
        const QRect placed = ToQRect(tile->GetImageRect());
        if (bitmap) {
            // Only the part in the area being painted is scaled.
            const QRect shown = placed.intersected(painter.clipBoundingRect().toAlignedRect());
            const CViewRect source = tile->TileRectToPage(
                {shown.left(), shown.top(), shown.left() + shown.width(), shown.top() + shown.height()});
            if (!shown.isEmpty() && !source.IsEmpty()) {
                // Smoothing is used only for shrinking: 400 page pixels shown in 100 are blended,
                // while 100 shown in 400 keep their hard edges.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.width() < source.Width());
                painter.drawImage(shown, *bitmap, ToQRect(source));
            }
        } else {
            DrawDeletedPicture(painter, placed, *page);
        }
    }
    const QSize number = DrawPageNumber(painter, image, page->GetIndexInBatch() + 1);
    painter.restore();

    // The frame ring and its shadow, around the picture.
    const bool selected = page->IsSelected();
    // The ring grows outwards, so selecting a page never covers its picture: a picture 100 wide
    // gets a frame 104 wide when selected and 102 when not.
    const int ring = selected ? 2 : 1;
    const QRect frame = image.adjusted(-ring, -ring, ring, ring);
    const QRect shadow = frame.translated(2, 2);
    // Taking the frame out of the shifted copy leaves an L of 2 pixel strips along the right and
    // bottom edges, filled rectangle by rectangle.
    QRegion shadowRegion = QRegion(shadow).subtracted(QRegion(frame));
    for (const QRect& r : shadowRegion)
        painter.fillRect(r, selected ? SelectedShadowColor : ShadowColor);
    QRegion frameRegion = QRegion(frame).subtracted(QRegion(image));
    for (const QRect& r : frameRegion)
        painter.fillRect(r, selected ? SelectedFrameColor : FrameColor);

    if (const int32_t icon = tile->GetServerStateIcon(); icon >= 0) {
        const CViewRect& picture = tile->GetImageRect();
        // The space taken by the page number, in the picture's lower right corner, is handed over
        // so that the icon's position can be worked out from it.
        const CViewRect numberRect{picture.right - number.width() - 1, picture.bottom - number.height(),
                                   picture.right - 1, picture.bottom};
        const QImage& iconImage = ServerStateIcon(icon);
        painter.drawImage(tile->GetServerStateIconPosition(numberRect, iconImage.size()), iconImage);
    }
}

// Draws one tile's share of the coloured band behind a document's pages. The neighbours decide how
// far the band reaches and whether its ends are straight or torn.
void CPageView::DrawDocumentBand(QPainter& painter, CPageThumbnail* tile)
{
    CPageThumbnail* previous = m_tiles.GetPrevious(tile);
    CPageThumbnail* next = m_tiles.GetNext(tile);
    const CViewRect band = tile->GetDocumentBandRect(previous, next);
    if (band.IsEmpty())
        return;
    CDocument* document = tile->GetDocument();
    // An end is torn where the document continues on another row.
    const auto torn = [&](CPageThumbnail* other) {
        // Tiles in one row share the same top, so a neighbour of the same document with another
        // top is on another row. A missing neighbour or one of another document gives a straight
        // end.
        return other && other->GetDocument() == document && other->GetTileRect().top != tile->GetTileRect().top;
    };
    const bool tornLeft = torn(previous);
    const bool tornRight = torn(next);
    const qreal h = band.Height();
    QPainterPath path;
    // The outline runs clockwise from the top left. A torn side is an S curve whose control points
    // lie on opposite sides of the edge; on the left that curve ends at the starting point, so
    // only a straight left side needs closing.
    path.moveTo(band.left, band.top);
    path.lineTo(tornRight ? band.right - 10 : band.right, band.top);
    if (tornRight)
        path.cubicTo(band.right + 20, band.top + h / 3, band.right - 30, band.top + 2 * h / 3, band.right, band.bottom);
    else
        path.lineTo(band.right, band.bottom);
    path.lineTo(tornLeft ? band.left + 10 : band.left, band.bottom);
    if (tornLeft)
        path.cubicTo(band.left - 20, band.top + 2 * h / 3, band.left + 30, band.top + h / 3, band.left, band.top);
    else
        path.closeSubpath();
    painter.save();
    // The path serves as a clip, so the band and its strip can be drawn as plain rectangles and
    // both get the same torn edge.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BandColor);
    painter.drawRoundedRect(ToQRect(band), 3, 3);
    painter.fillRect(QRect(band.left, band.top, band.Width(), LabelStripHeight), LabelStripColor);
    painter.restore();
}

void CPageView::DrawDocumentLabels(QPainter& painter, const QList<CDocument*>& documents)
{
    painter.save();
    painter.setFont(ArialFont(12, false));
    // The list is rebuilt by DrawLabelSegment during the loop; without clearing it, every repaint
    // would add the same captions again.
    m_cutLabels.clear();
    for (CDocument* document : documents) {
        painter.setPen(document->IsSelected() ? Qt::black : Qt::white);
        const QString caption = document->GetCaption();
        if (!document->HasChildren()) {
            // A document without pages has a tile of its own, found by the document itself. Its
            // caption is a single segment, both first and last, so it has no arrows.
            const CViewRect& rect = m_tiles.Find(document)->GetTileRect();
            DrawLabelSegment(painter, caption, {rect.left, rect.top, rect.right, rect.top + LabelStripHeight}, true,
                             true);
            continue;
        }
        bool first = true;
        CViewRect segment;
        // Pages in a row are merged into one segment, and a change of top draws the finished one.
        // Five pages set as three and two give "caption >>" over the first row and "<< caption"
        // over the second. All pages are walked, even those out of view, so that segments and
        // arrows come out the same at any scroll position.
        for (CWorkspaceItem* page = document->First(); page; page = page->Next()) {
            CPageThumbnail* tile = m_tiles.Find(page);
            PY_ASSERT(tile);
            const CViewRect& rect = tile->GetTileRect();
            if (page == document->First()) {
                segment = {rect.left, rect.top, rect.right, rect.top + LabelStripHeight};
            } else if (rect.top != segment.top) {
                DrawLabelSegment(painter, caption, segment, first, false);
                first = false;
                segment = {rect.left, rect.top, rect.right, rect.top + LabelStripHeight};
            } else {
                segment.right = rect.right;
            }
        }
        // The last row is still pending when the loop ends. For a document on one row this is the
        // only segment, and first is still true.
        DrawLabelSegment(painter, caption, segment, first, true);
    }
    painter.restore();
}

// Draws the caption over one row of a document, with an arrow on each side where the document
// continues. The painter's font must be set beforehand, as all widths are measured with it.
void CPageView::DrawLabelSegment(QPainter& painter, const QString& text, CViewRect rect, bool first, bool last)
{
    rect.left += LabelInset;
    rect.right -= LabelInset;
    const QFontMetrics metrics(painter.font());
    const int leftArrow = metrics.horizontalAdvance(LeftArrow);
    const int rightArrow = metrics.horizontalAdvance(RightArrow);
    const int needed = metrics.horizontalAdvance(text) + (last ? 0 : rightArrow) + (first ? 0 : leftArrow);
    if (needed < rect.Width()) {
        // Narrowing both sides equally centres text and arrows as one group: 100 needed in 200
        // takes 50 off each side, so the arrows stand next to the caption and not at the row's
        // ends.
        const int shrink = (rect.Width() - needed) / 2;
        rect.left += shrink;
        rect.right -= shrink;
    } else {
        // The full text is stored with the space it had. This comes before the empty check, so a
        // segment too narrow to draw is recorded as well.
        m_cutLabels.append({rect, text});
    }
    if (rect.IsEmpty())
        return;
    QRect box = ToQRect(rect);
    if (!first) {
        painter.drawText(QRect(box.left(), box.top(), leftArrow, box.height()), Qt::AlignBottom | Qt::AlignHCenter,
                         LeftArrow);
        box.setLeft(box.left() + leftArrow);
    }
    QRect arrowBox;
    if (!last) {
        // The 1 makes up for QRect::right() being the last pixel: in a box from 0 to 99 an arrow
        // 20 wide takes 80 to 99, and the text keeps 0 to 79.
        arrowBox = QRect(box.right() + 1 - rightArrow, box.top(), rightArrow, box.height());
        box.setRight(box.right() - rightArrow);
    }
    painter.drawText(box, Qt::AlignBottom | Qt::AlignHCenter, metrics.elidedText(text, Qt::ElideRight, box.width()));
    if (!last)
        painter.drawText(arrowBox, Qt::AlignBottom | Qt::AlignHCenter, RightArrow);
}

void CPageView::DrawDragTool(QPainter& painter)
{
    const uint32_t colour = GetAppSettings().CropLineColor;
    // The setting holds red in the lowest byte, then green, then blue, the reverse of QRgb, so it
    // is taken apart by hand: 0x0000FF is pure red.
    const QColor crop(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const CViewRect& s = m_dragTool->GetSelection();
    // A selection with all edges zero means that nothing is selected yet.
    if (m_dragTool->GetCommand() == CDragTool::CropCommand && !(s == CViewRect{})) {
        DrawContrastingRect(painter, QRectF(s.left, s.top, s.Width() + 1, s.Height() + 1), crop, 2);
        painter.setPen(QPen(crop, 1));
        painter.setBrush(Qt::white);
        const int h = CDragTool::HandleHalfSize;
        // One square handle per corner, set a pixel outside the selection. The pen adds a pixel to
        // the drawn size, so a side of 2 * h - 1 covers 2 * h pixels.
        for (const QPoint corner : {QPoint(s.left - 1, s.top - 1), QPoint(s.right + 1, s.top - 1),
                                    QPoint(s.right + 1, s.bottom + 1), QPoint(s.left - 1, s.bottom + 1)})
            painter.drawRect(QRect(corner.x() - h, corner.y() - h, 2 * h - 1, 2 * h - 1));
    }
    const CViewRect band = m_dragTool->GetBand();
    if (!band.IsEmpty()) {
        // A 1 pixel pen paints one pixel beyond the rectangle's width and height; taking 1 off
        // keeps the line inside the band.
        DrawContrastingRect(painter, QRectF(ToQRect(band).adjusted(0, 0, -1, -1)), Qt::black, 1);
    }
}

void CPageView::DrawOverlays(QPainter& painter)
{
    if (m_dragTool)
        DrawDragTool(painter);
    CPageThumbnail* focus = m_tiles.GetFocus();
    // The dotted focus rectangle shows only while the view has the keyboard focus, and gives way
    // to a rubber band being drawn.
    if (!m_rubberBand && hasFocus() && focus) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ToQRect(focus->GetImageRect().Inflated(FocusMargin, FocusMargin)).adjusted(0, 0, -1, -1));
    }
    if (IsDragOver()) {
        const CViewRect mark = GetInsertMarkRect();
        // The upright of the mark stands at the left for a document's start, at the right for its
        // end and in the middle otherwise: edges 10 and 20 give x = 11, 19 or 15.
        const int x = m_insertKind == InsertMark::DocumentStart ? mark.left + 1
                      : m_insertKind == InsertMark::DocumentEnd ? mark.right - 1
                                                                : (mark.left + mark.right) / 2;
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(mark.left, mark.top, mark.right, mark.top);
        painter.drawLine(mark.left, mark.bottom - 2, mark.right, mark.bottom - 1);
        painter.drawLine(x, mark.top, x, mark.bottom - 1);
    }
    if (m_rubberBand) {
        // A band dragged up or to the left has its edges swapped, so they are put in order before
        // drawing.
        const CViewRect band = m_rubberBand->Normalized();
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(ToQRect(band));
    }
}

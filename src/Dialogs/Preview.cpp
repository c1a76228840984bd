/*
 * Shows a picture with a selection rectangle that the operator drags by its handles or nudges with
 * the arrow keys. The selection is stored as fractions of the picture, and the pixel rectangle is
 * derived from them on load, on resize and in SetSelection. A mouse press creates a drag object,
 * moves feed it, and the release goes through EndDrag, which turns pixels back into fractions and
 * raises the changed flag. An arrow key builds a short-lived drag and ends it the same way. The
 * committed rectangle stays untouched during a drag, so cancelling has nothing to restore.
 */
#include "Dialogs/Preview.h"

#include "Platform/Image/ImageServices.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/ObjectFactory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace
{
QRect ToQRect(const CPixelRect& rect)
{
    return QRect(rect.Left, rect.Top, rect.Width(), rect.Height());
}

// Opposite corners share one diagonal cursor, and a value without a case, None included, falls
// back to the arrow.
Qt::CursorShape CursorOf(int handle)
{
    using namespace SelectionHandle;
    switch (handle) {
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Inside:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

const QColor kSelectionColour(0, 0, 200);
} // namespace

CPreview::CPreview(QWidget* parent) : QWidget(parent)
{
    // Click focus keeps the preview out of the Tab order.
    setFocusPolicy(Qt::ClickFocus);
    // Tracking delivers move events with no button down, which UpdateCursor needs to show the
    // handle under the pointer.
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

void CPreview::LoadImage(const QString& path)
{
    // Cleared first, so that a path with no file leaves a null image and RecalcLayout then empties
    // m_imageRect.
    m_bitmap = QImage();
    if (FileSystem::Exists(path)) {
        CPtr<Image::IImageServices> services =
            CreateObject<Image::IImageServices>(QStringLiteral("Image.ImageServices"));
        CPtr<Image::IImageDocument> document = services->OpenImageFile(path, Image::OF_SingleImage);
        m_bitmap = services->CreateBitmap(*document->GetPage(0));
    }
    RecalcLayout();
    update();
}

void CPreview::SetSelection(const CSelectionFractions& fractions)
{
    m_changed = false;
    m_changeKind = 0;
    m_fractions = fractions;
    // Fractions may arrive before there is a picture: they are kept, and RecalcLayout places them
    // once LoadImage has set m_imageRect.
    m_selectionRect = FractionsToPixels(m_fractions, m_imageRect);
    update();
}

void CPreview::SetSizing(bool sizing)
{
    m_sizing = sizing;
    // resizeEvent skips the layout while m_sizing is set, so the end of sizing has to catch up
    // here.
    if (!sizing) {
        RecalcLayout();
        update();
    }
}

void CPreview::ToggleFocus()
{
    if (!m_focusMode) {
        m_focusMode = true;
        m_previousFocus = QApplication::focusWidget();
        setFocus(Qt::ShortcutFocusReason);
    } else {
        m_focusMode = false;
        // The QPointer turns null if the former focus widget was deleted meanwhile; the window
        // then takes the focus.
        if (m_previousFocus && m_previousFocus != this)
            m_previousFocus->setFocus(Qt::ShortcutFocusReason);
        else if (window())
            window()->setFocus(Qt::ShortcutFocusReason);
    }
}

void CPreview::RecalcLayout()
{
    if (!m_bitmap.isNull())
        m_imageRect = FitPreviewImage(m_bitmap.size(), size());
    else
        m_imageRect = {};
    // Pixels are derived afresh from the fractions and not scaled from the old pixels, so rounding
    // does not build up over repeated resizes.
    m_selectionRect = FractionsToPixels(m_fractions, m_imageRect);
}

void CPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const QRect inner = client.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, palette().button());
    if (!m_bitmap.isNull()) {
        const QRect image = ToQRect(m_imageRect);
        const QRect frame = image.adjusted(-1, -1, 1, 1);
        // The frame is painted shifted by two pixels, then by one, and the picture covers the
        // rest, so the shadow shows as strips at the right and bottom.
        painter.fillRect(frame.translated(2, 2), palette().shadow());
        painter.fillRect(frame.translated(1, 1), palette().dark());
        painter.setPen(palette().buttonText().color());
        // With a one-pixel pen drawRect reaches one pixel past the given width and height, hence
        // the -1: a frame of 100 by 50 is outlined within 100 by 50 pixels, not 101 by 51.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(image, m_bitmap);
        // Everything outside the selection is greyed.
        QRegion outside(client);
        // The clip region gets a hole where the selection is, so the half-transparent grey (alpha
        // 128 of 255) leaves it at full brightness. Clipping must be off before the outline is
        // drawn, as that lies inside the hole.
        outside -= QRegion(ToQRect(m_selectionRect));
        painter.setClipRegion(outside);
        painter.fillRect(client, QColor(128, 128, 128, 128));
        painter.setClipping(false);
        const QRect selection = ToQRect(m_selectionRect);
        painter.setPen(kSelectionColour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selection.adjusted(0, 0, -1, -1));
        for (const int handle : {SelectionHandle::TopLeft, SelectionHandle::TopRight, SelectionHandle::BottomLeft,
                                 SelectionHandle::BottomRight})
            painter.fillRect(ToQRect(HandleRect(m_selectionRect, handle)), kSelectionColour);
        // The dotted outline follows the drag while the solid one still shows the committed
        // selection.
        if (m_drag) {
            QPen pen(Qt::black, 1, Qt::DotLine);
            painter.setPen(pen);
            painter.drawRect(ToQRect(NormalizedRect(m_drag->Rect())).adjusted(0, 0, -1, -1));
        }
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void CPreview::UpdateCursor(QPoint point)
{
    const int handle = HasImage() ? HitTestSelection(m_selectionRect, point) : SelectionHandle::None;
    setCursor(CursorOf(handle));
}

void CPreview::mousePressEvent(QMouseEvent* event)
{
    // A right press during a left-button drag abandons it; the later left release finds no m_drag
    // and does nothing.
    if (m_drag && event->button() == Qt::RightButton) {
        CancelDrag();
        return;
    }
    // Without a picture there is nothing to select on.
    if (event->button() != Qt::LeftButton || !HasImage())
        return;
    const QPoint point = event->position().toPoint();
    const int handle = HitTestSelection(m_selectionRect, point);
    if (handle == SelectionHandle::None)
        return;
    // Without the focus, Escape and the arrow keys would not reach the preview.
    if (!hasFocus()) {
        m_previousFocus = QApplication::focusWidget();
        setFocus(Qt::MouseFocusReason);
    }
    m_changeKind = 0;
    m_changed = false;
    m_drag.emplace(m_selectionRect, handle, point);
    m_changeKind = m_drag->ChangeKind();
}

void CPreview::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!m_drag) {
        UpdateCursor(point);
        return;
    }
    if (m_drag->MoveTo(point, m_imageRect))
        update();
}

void CPreview::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    // The release point may differ from the last move event, so it is fed in once more.
    m_drag->MoveTo(event->position().toPoint(), m_imageRect);
    EndDrag();
}

void CPreview::EndDrag()
{
    m_changed = true;
    // The drag is read before it is reset. The fractions must be renewed too, or the next
    // RecalcLayout would bring the old selection back.
    m_selectionRect = NormalizedRect(m_drag->Rect());
    m_fractions = PixelsToFractions(m_selectionRect, m_imageRect);
    m_drag.reset();
    update();
}

void CPreview::CancelDrag()
{
    if (!m_drag)
        return;
    m_drag.reset();
    update();
}

void CPreview::keyPressEvent(QKeyEvent* event)
{
    QPoint step;
    // Steps are widget pixels, so one press is a larger part of a small picture: 1 pixel is 1/200
    // of a picture 200 pixels wide.
    const int distance = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left:
        step = {-distance, 0};
        break;
    case Qt::Key_Right:
        step = {distance, 0};
        break;
    case Qt::Key_Up:
        step = {0, -distance};
        break;
    case Qt::Key_Down:
        step = {0, distance};
        break;
    case Qt::Key_Escape:
        // A running drag uses Escape up; otherwise the base class ignores the key and it travels
        // on to the parent.
        if (m_drag) {
            CancelDrag();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (!HasImage())
        return;
    // The move starts from the committed rectangle, and Inside is the handle that stands for the
    // whole selection.
    m_drag.emplace(m_selectionRect, SelectionHandle::Inside, QPoint(m_selectionRect.Left, m_selectionRect.Top));
    m_drag->MoveBy(step, m_imageRect);
    // A key move leaves the change kind as it was.
    EndDrag();
}

void CPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_sizing)
        RecalcLayout();
    update();
}

bool CPreview::event(QEvent* event)
{
    // Arrow keys and Escape belong to the preview while it has the focus.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting ShortcutOverride makes Qt deliver the key as an ordinary key press and not as
        // a shortcut. Escape is claimed just during a drag, so at other times it can still serve
        // the dialog.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
            (key == Qt::Key_Escape && m_drag)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            // Arrow keys count as handled even when there is no picture to move on, so they do not
            // travel up to the dialog.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

#pragma once

#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/SelectionGeometry.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

// The scan dialog's preview: the picture of the scanner's whole area with the selection the operator
// draws, moves and resizes with the mouse, or moves with the arrow keys (Shift: ten pixels at a time).
// The selection is kept as parts of the whole area, so that it survives resizing.
class CPreview : public QWidget, public IPreviewWindow
{
public:
    explicit CPreview(QWidget* parent = nullptr);

    // IPreviewWindow: the old picture goes; a missing file leaves none.
    void LoadImage(const QString& path) override;
    bool IsVisible() const override { return isVisible(); }

    bool HasImage() const { return !m_bitmap.isNull(); }
    // Set from outside: the changed flag and the change kind are cleared.
    void SetSelection(const CSelectionFractions& fractions);
    const CSelectionFractions& GetSelection() const { return m_fractions; }
    // The operator changed the selection (a drag or key move ended) since it was last set from outside.
    bool IsChanged() const { return m_changed; }
    // The change has been taken into the settings.
    void ClearChanged() { m_changed = false; }
    // 0 none, 1 moved, 2 resized.
    int GetChangeKind() const { return m_changeKind; }
    const CPixelRect& GetImageRect() const { return m_imageRect; }
    const CPixelRect& GetSelectionRect() const { return m_selectionRect; }
    // While the dialog is being resized only repaints happen; the layout follows at the end.
    void SetSizing(bool sizing);
    // The dialog's focus command: the preview takes the focus, or gives it back.
    void ToggleFocus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void RecalcLayout();
    void EndDrag();
    void CancelDrag();
    void UpdateCursor(QPoint point);

    QImage m_bitmap;
    CPixelRect m_imageRect;
    CSelectionFractions m_fractions;
    CPixelRect m_selectionRect;
    std::optional<CSelectionDrag> m_drag;
    bool m_changed = false;
    int m_changeKind = 0;
    bool m_sizing = false;
    bool m_focusMode = false;
    QPointer<QWidget> m_previousFocus;
};

#pragma once

#include "PageView/Model/ViewRect.h"

#include <QString>

#include <cstdint>
#include <memory>

class CPageThumbnail;

// What a drag of a tool would do from where it started; all in document coordinates, inside the bounds.
class CRectDragOperation
{
public:
    // Draws a new rectangle from the start point.
    CRectDragOperation(QPoint start, const CViewRect& bounds);
    virtual ~CRectDragOperation() = default;

    virtual CViewRect GetRect() const;
    virtual QString GetCursorName() const { return QStringLiteral("IDC_PY_DRAW_RECT"); }
    void MoveTo(QPoint point) { m_current = point; }

protected:
    QPoint Offset() const { return m_current - m_start; }

    QPoint m_start;
    QPoint m_current;
    CViewRect m_bounds;
};

// Moves a rectangle, which stays inside the bounds.
class CRectMoveOperation : public CRectDragOperation
{
public:
    CRectMoveOperation(QPoint start, const CViewRect& bounds, const CViewRect& rect);
    CViewRect GetRect() const override;
    QString GetCursorName() const override { return QStringLiteral("IDC_PY_MOVE"); }

private:
    CViewRect m_rect;
};

// Moves the edges of a rectangle near the start point; an edge stops at the opposite one.
class CRectResizeOperation : public CRectDragOperation
{
public:
    enum Edge : int32_t
    {
        None = 0,
        LeftOrTop = 1,
        RightOrBottom = 2
    };

    CRectResizeOperation(QPoint start, const CViewRect& bounds, const CViewRect& rect);
    CViewRect GetRect() const override;
    QString GetCursorName() const override;
    int32_t GetHorizontalEdge() const { return m_horizontal; }
    int32_t GetVerticalEdge() const { return m_vertical; }

private:
    CViewRect m_rect;
    int32_t m_horizontal;
    int32_t m_vertical;
};

// What a tool needs of the page view.
class IDragToolHost
{
public:
    virtual ~IDragToolHost() = default;
    // Repaints a rectangle given in document coordinates.
    virtual void InvalidateDocumentRect(const CViewRect& rect) = 0;
    virtual void ReleaseMouse() = 0;
};

// A tool that marks a rectangle on the one page of its tile and then applies a change to the page: the
// erase tool as soon as the rectangle is drawn, the crop tool when the operator confirms its rectangle.
class CDragTool
{
public:
    enum State : int32_t
    {
        Idle = 0,
        Dragging = 1,
        Applied = 2
    };
    static constexpr int32_t CropCommand = 40049;
    static constexpr int32_t EraseCommand = 40055;
    static constexpr int32_t HandleHalfSize = 3;
    static constexpr int32_t ResizeReach = 5;

    CDragTool(CPageThumbnail* tile, int32_t command, IDragToolHost* host);
    virtual ~CDragTool() = default;
    // The tool of a command (crop or erase); another command is an internal error.
    static std::unique_ptr<CDragTool> Create(int32_t command, CPageThumbnail* tile, IDragToolHost* host);

    CPageThumbnail* GetTile() const { return m_tile; }
    int32_t GetCommand() const { return m_command; }
    int32_t GetState() const { return m_state; }
    const CViewRect& GetSelection() const { return m_selection; }
    const CViewRect& GetBounds() const { return m_bounds; }
    // The band being dragged; empty unless dragging.
    CViewRect GetBand() const;

    void Track(QPoint point);
    virtual void BeginDrag();
    virtual void EndDrag();
    void Cancel();
    // Applies the change for the selection; a failure is shown as a warning and the tool stays usable.
    void Apply();
    QString GetCursor() const;

protected:
    virtual std::unique_ptr<CRectDragOperation> HitTest(QPoint point) const = 0;
    virtual QString GetCursorName() const = 0;
    virtual void DoApply() = 0;
    void EndDragCore();
    void InvalidateBand();

    CPageThumbnail* m_tile;
    int32_t m_command;
    IDragToolHost* m_host;
    int32_t m_state = Idle;
    std::unique_ptr<CRectDragOperation> m_operation;
    CViewRect m_bounds;
    CViewRect m_selection;
};

class CEraseTool : public CDragTool
{
public:
    using CDragTool::CDragTool;
    void EndDrag() override;

protected:
    std::unique_ptr<CRectDragOperation> HitTest(QPoint point) const override;
    QString GetCursorName() const override { return QStringLiteral("IDC_PY_STOP"); }
    void DoApply() override;
};

class CCropTool : public CDragTool
{
public:
    using CDragTool::CDragTool;
    ~CCropTool() override;
    void BeginDrag() override;
    void EndDrag() override;

protected:
    std::unique_ptr<CRectDragOperation> HitTest(QPoint point) const override;
    QString GetCursorName() const override;
    void DoApply() override;

private:
    void InvalidateSelection();
};

#pragma once

#include "ScriptEditor/Model/SourceEditorModel.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class CMemberInfoList;
class CSourceEditorFindDialog;

// The editor's commands, by the identifiers the menus and keys reach.
enum class EditorCommand : int
{
    Delete = 57632,
    Copy = 57634,
    Cut = 57635,
    Find = 57636,
    Paste = 57637,
    SelectAll = 57642,
    Undo = 57643,
    Redo = 57644,
    ShowMemberList = 40106,
    GoToLine = 40108,
    ToggleOverwrite = 40113,
};

// The questions the editor asks; tests answer them without a modal loop.
struct CSourceEditorPrompts
{
    std::function<bool(QWidget* parent, const CUnicodeString& text)> AskOkCancel;
    std::function<void(QWidget* parent, const CUnicodeString& text)> Inform;
    // The line to go to, or nothing when the operator cancelled.
    std::function<std::optional<int32_t>(QWidget* parent, int32_t current)> AskLine;
};

// The script source pane: shows its model's text in colours with a caret, a selection and scroll bars,
// and forwards the keyboard and the mouse to it.
class CSourceEditor : public QAbstractScrollArea, public ISourceEditorView
{
    Q_OBJECT

public:
    explicit CSourceEditor(QWidget* parent = nullptr, CSourceEditorPrompts prompts = {});
    ~CSourceEditor() override;

    CSourceEditorModel& Model() { return m_model; }
    void SetText(const CUnicodeString& text);
    CUnicodeString GetText() const { return m_model.GetText(); }
    bool IsModified() const { return m_model.IsModified(); }
    void SetUnmodified() { m_model.SetUnmodified(); }
    void SetLanguage(const CUnicodeString& language) { m_model.SetLanguage(language); }
    void SetScriptKind(int32_t kind) { m_model.SetScriptKind(kind); }
    void SetProcedureNames(const QStringList& names) { m_model.SetProcedureNames(names); }
    void SetReadOnly(bool readOnly);
    int32_t GetLineNumber() const { return m_model.GetLineNumber(); }
    int32_t GetColumnNumber() const { return m_model.GetColumnNumber(); }

    QAction* Action(EditorCommand command) const { return m_actions.at(command); }
    // Enables the commands by their rules (before a menu shows, and after every change).
    void UpdateActions();
    void Run(EditorCommand command);
    const CSourceEditorPrompts& Prompts() const { return m_prompts; }

    CSourceEditorFindDialog* GetFindDialog() const;
    CMemberInfoList* GetMemberList() const { return m_memberList; }
    bool IsMemberListShown() const;
    // The editor's handling of a key, also for the keys the member list passes on.
    void ProcessKey(QKeyEvent* event);
    // The caret in the viewport's coordinates (block-shaped in overwrite mode without a selection).
    QRect CaretRect();

    // ISourceEditorView
    void InvalidateRows(int32_t top, int32_t bottom) override;
    void OnCaretMoved() override;
    void OnTextSizeChanged() override;
    QColor GetColour(ColourRole role) const override;

signals:
    void CaretMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void CreateActions();
    // The caret shows, and the selection in its active colours, while the editor, its member list or its
    // find dialog has the keyboard.
    bool IsActive() const;
    int32_t PositionFromPoint(QPoint point);
    static int32_t Flags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    void EnsureCaretVisible();
    void Copy();
    void Paste();
    void OpenFindDialog();
    void GoToLine();
    void ShowMemberList();

    CSourceEditorModel m_model;
    CSourceEditorPrompts m_prompts;
    std::map<EditorCommand, QAction*> m_actions;
    QPointer<CSourceEditorFindDialog> m_findDialog;
    // Where the find dialog was closed; it reopens there.
    std::optional<QPoint> m_findPosition;
    CMemberInfoList* m_memberList = nullptr;
    QMenu* m_contextMenu = nullptr;
    // Where the caret was last drawn, in the viewport.
    QRect m_paintedCaret;
    bool m_clipboardHasText = false;
    // The caret blinks at the system's rate; each move shows it at once.
    QTimer* m_blink = nullptr;
    bool m_caretOn = true;
};

#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "ScriptEditor/Model/FormattedText.h"
#include "ScriptEditor/Model/MemberInfoProvider.h"
#include "ScriptEditor/Model/SyntaxColouring.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <memory>
#include <vector>

// The state of the keyboard and the mouse when the caret moves.
namespace EditorFlags
{
inline constexpr int32_t Shift = 1;
inline constexpr int32_t Ctrl = 2;
inline constexpr int32_t Alt = 4;
inline constexpr int32_t LeftButton = 8;
inline constexpr int32_t MiddleButton = 16;
inline constexpr int32_t RightButton = 32;
} // namespace EditorFlags

// Where a search starts.
enum class SearchFrom : uint8_t
{
    Start = 0,
    End = 1,
    Caret = 2,
};

// What the window of a source editor does for its model: repaint, follow the caret, resize its scrolling.
class ISourceEditorView
{
public:
    virtual ~ISourceEditorView() = default;
    // The y range of the text that changed; bottom -1: to the end.
    virtual void InvalidateRows(int32_t top, int32_t bottom) = 0;
    // The caret or the selection moved.
    virtual void OnCaretMoved() = 0;
    // The text's size may have changed.
    virtual void OnTextSizeChanged() = 0;
    // The colour that stands for a role.
    virtual QColor GetColour(ColourRole role) const = 0;
};

// A character's colours.
struct CCharFormat
{
    ColourRole Text = ColourRole::Text;
    ColourRole Back = ColourRole::Background;
};

// The source editor without its window: the script text and its layout, the caret and the selection,
// editing, undo, colouring, searching and the member list's request. The window shows it and forwards
// input to it.
class CSourceEditorModel : public IFormattedTextSite
{
public:
    enum class Move : uint8_t
    {
        Left,
        Right,
        Up,
        Down,
        Home,
        End,
        PageUp,
        PageDown,
    };

    explicit CSourceEditorModel(ISourceEditorView* view = nullptr, const QFont& font = DefaultFont());
    ~CSourceEditorModel() override;
    // The editor's fixed-pitch font: 10 points, the system's monospace family (fontconfig picks the face
    // and the fallbacks).
    static QFont DefaultFont();

    // Text in the outside form (any line breaks); starts a new layout, history and selection.
    void SetText(const CUnicodeString& text);
    // The text with CR LF line breaks.
    CUnicodeString GetText() const;
    bool HasText() const { return m_text != nullptr; }
    CFormattedText& Text();
    bool IsModified() const;
    void SetUnmodified();

    void SetLanguage(const CUnicodeString& language);
    void SetScriptKind(int32_t kind);
    void SetProcedureNames(const QStringList& names) { m_provider.SetProcedureNames(names); }
    const CSyntaxColouring& GetColouring() const { return m_colouring; }
    const CMemberInfoProvider& GetProvider() const { return m_provider; }

    bool IsReadOnly() const { return m_isReadOnly; }
    void SetReadOnly(bool readOnly);
    bool IsOverwrite() const { return m_isOverwrite; }
    void ToggleOverwrite() { m_isOverwrite = !m_isOverwrite; }

    int32_t GetCaret() const { return m_caret; }
    void SetCaret(int32_t pos, int32_t flags);
    bool HasSelection() const { return m_anchor != m_end; }
    int32_t GetAnchor() const { return m_anchor; }
    int32_t GetSelectionEnd() const { return m_end; }
    void GetSelectionRange(int32_t& start, int32_t& end) const;
    // The selected text with CR LF line breaks; asking without a selection is an internal error.
    CUnicodeString GetSelectedText() const;
    int32_t GetLineNumber() const { return m_caretLine + 1; }
    int32_t GetColumnNumber() const { return m_caretColumn + 1; }
    CUnicodeString GetWordAt(int32_t pos, int32_t& start, int32_t& end);

    // Editing; each is one undo step.
    bool ReplaceSelection(const CUnicodeString& text);
    void DeleteSelection();
    void ReplaceBeforeCaret(const CUnicodeString& text, int32_t n);
    // A typed text (a character, or a pair of surrogates): gives true when the member list should open.
    bool TypeText(const CUnicodeString& text);
    void InsertLineBreak();
    void InsertTab();
    void Backspace();
    void DeleteForward();
    // Outside text from the clipboard.
    void Paste(const CUnicodeString& text);
    bool CanDelete() const;
    void MoveCaret(Move move, int32_t flags, int32_t clientHeight = 0);
    void SelectAll();
    bool CanUndo() const;
    bool CanRedo() const;
    void Undo();
    void Redo();

    // Searching the internal text (line breaks as LINE SEPARATOR).
    int32_t SearchText(const CUnicodeString& text, bool matchCase, bool down, int32_t start) const;
    bool FindText(const CUnicodeString& text, bool matchCase, bool down, SearchFrom from);
    bool ReplaceAndFindNext(const CUnicodeString& text, const CUnicodeString& replacement, bool matchCase, bool down,
                            SearchFrom from);
    // Replaces every occurrence as one undo step; false when there was none. Stops when an edit is refused.
    bool ReplaceAll(const CUnicodeString& text, const CUnicodeString& replacement, bool matchCase);
    void GoToLine(int32_t n);
    // The text of Find's field: the selection, else the word at the caret.
    CUnicodeString GetFindStartText();

    // Colours of the character at pos; the selection shows active while the editor or its find dialog has
    // the focus.
    CCharFormat GetCharFormat(int32_t pos, bool selectionActive);
    // The member list for the caret's line; nothing when read-only.
    CMemberListRequest RequestMemberList();

    // The site's side of the formatted text.
    void OnTextChanged(int32_t start, int32_t end, bool inserted) override;
    void InvalidateRows(int32_t top, int32_t bottom) override;
    QFont GetFont() const override { return m_font; }
    CFontFallback* GetFontFallback() override { return &m_fontFallback; }
    QList<QTextLayout::FormatRange> GetParagraphFormats(const CUnicodeString& paragraph) override;

private:
    // The colours changed: every paragraph is laid out again when next asked for.
    void Recolour();
    void UpdateSelection(int32_t oldCaret, int32_t flags);
    void InvalidateSelectionChange(int32_t oldAnchor, int32_t oldEnd);
    void UpdateCaretPosition();
    bool ReplaceAndFindNext(const CUnicodeString& text, const CUnicodeString& replacement, bool matchCase, bool down,
                            SearchFrom from, bool& refused);

    ISourceEditorView* m_view;
    QFont m_font;
    // Kept across the texts the editor shows; declared before the text that uses it.
    CFontFallback m_fontFallback;
    int32_t m_anchor = -1;
    int32_t m_end = -1;
    CUnicodeString m_savedText;
    std::unique_ptr<CFormattedText> m_text;
    int32_t m_caret = 0;
    int32_t m_caretColumn = 0;
    int32_t m_caretLine = 0;
    bool m_isReadOnly = false;
    bool m_isOverwrite = false;
    CSyntaxColouring m_colouring;
    CMemberInfoProvider m_provider;
};

/*
 * Keeps a script text being edited together with its caret, selection and saved copy, and works
 * with or without a view. The editing methods turn the caret or selection into a range and hand it
 * to CFormattedText, which holds the text, its layout and its undo stack. The text reports back
 * through OnTextChanged, which places the caret and tells the view. Caret changes go through
 * SetCaret, which updates the selection first and the line and column after it. Positions are
 * offsets into the internal text, whose line breaks are U+2028; outside text is converted on its
 * way in and out.
 */
#include "ScriptEditor/Model/SourceEditorModel.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/LineBreaks.h"

#include <QFontDatabase>

#include <algorithm>

CSourceEditorModel::CSourceEditorModel(ISourceEditorView* view, const QFont& font) : m_view(view), m_font(font)
{
}

CSourceEditorModel::~CSourceEditorModel() = default;

QFont CSourceEditorModel::DefaultFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

CFormattedText& CSourceEditorModel::Text()
{
    PY_ASSERT(m_text);
    return *m_text;
}

void CSourceEditorModel::SetText(const CUnicodeString& text)
{
    const CUnicodeString converted = ConvertLineBreaks(text);
    // The saved copy is in the internal form, so that IsModified compares like with like.
    m_savedText = converted;
    // The old selection must go before the new text arrives: SetCaret below compares it with the
    // new one and would look up its positions in a layout they do not belong to.
    m_anchor = m_end = -1;
    m_text = std::make_unique<CFormattedText>(converted, this);
    // GoToLine and the caret's line number count rows as lines, so the layout gets the greatest
    // width and lines are not wrapped at the window's edge.
    m_text->SetWidth(INT_MAX);
    m_text->InvalidateLayout();
    m_text->EnsureLayout();
    SetCaret(0, 0);
    if (m_view)
        m_view->OnTextSizeChanged();
}

CUnicodeString CSourceEditorModel::GetText() const
{
    return ToExternalLineBreaks(m_text ? m_text->GetText() : m_savedText);
}

// Compares whole texts and keeps no flag, so undoing or retyping back to the saved text makes it
// unmodified again.
bool CSourceEditorModel::IsModified() const
{
    return m_text && m_text->GetText() != m_savedText;
}

void CSourceEditorModel::SetUnmodified()
{
    if (m_text)
        m_savedText = m_text->GetText();
}

// The script kind must have been set before, as the assertion demands. Setting the same kind again
// hands it to the provider once more and lays the text out in the new language's colours.
void CSourceEditorModel::SetLanguage(const CUnicodeString& language)
{
    m_provider.SetLanguage(language);
    m_colouring.SetLanguage(language);
    PY_ASSERT(m_colouring.GetScriptKind() != 0);
    SetScriptKind(m_colouring.GetScriptKind());
}

void CSourceEditorModel::SetScriptKind(int32_t kind)
{
    m_colouring.SetScriptKind(kind);
    m_provider.SetScriptKind(kind);
    Recolour();
}

void CSourceEditorModel::SetReadOnly(bool readOnly)
{
    if (readOnly == m_isReadOnly)
        return;
    // Plain text is grey when read-only, so the formats stored in the layout are out of date after
    // the switch.
    m_isReadOnly = readOnly;
    Recolour();
}

void CSourceEditorModel::Recolour()
{
    if (m_text)
        m_text->InvalidateLayout();
    if (m_view)
        m_view->InvalidateRows(0, -1);
}

// Moves the caret and derives the selection from the flags: without Shift or a Ctrl click the
// selection is dropped. UpdateSelection may move the caret on to a word's edge, so the line and
// column are worked out after it. The position is not clamped here; callers pass one within the
// text.
void CSourceEditorModel::SetCaret(int32_t pos, int32_t flags)
{
    const int32_t oldCaret = m_caret;
    m_caret = pos;
    UpdateSelection(oldCaret, flags);
    UpdateCaretPosition();
}

// Works out the new anchor (a) and end (e), where -1 means none. Shift keeps the anchor, or starts
// one at the old caret; Ctrl with Shift or with the left button widens the range to whole words.
void CSourceEditorModel::UpdateSelection(int32_t oldCaret, int32_t flags)
{
    const int32_t oldAnchor = m_anchor;
    const int32_t oldEnd = m_end;
    int32_t a = -1;
    if (flags & EditorFlags::Shift)
        a = m_anchor != -1 ? m_anchor : oldCaret;
    int32_t e = -1;
    if ((flags & EditorFlags::Ctrl) && m_text) {
        int32_t caret = m_caret;
        // A click past the end of a line takes the line's last word.
        if ((flags & EditorFlags::LeftButton) && caret > 0 &&
            (caret == m_text->GetLength() || m_text->IsLineBreak(caret)))
            --caret;
        int32_t ws = 0;
        int32_t we = 0;
        m_text->GetWordRange(caret, ws, we);
        if (a != -1) {
            int32_t as = 0;
            int32_t ae = 0;
            // In a backward selection the anchor is the end of its word, so the word is looked up
            // one position earlier. With words [0, 4) and [4, 8), anchor 5 and caret 2 give anchor
            // 8 and end 0; the next move looks up 7 and finds [4, 8) again, where 8 would lie in
            // the following word.
            m_text->GetWordRange(m_end != -1 && m_end < a ? a - 1 : a, as, ae);
            if (caret < a) {
                e = ws;
                a = ae;
            } else {
                e = we;
                a = as;
            }
        } else if (flags & EditorFlags::LeftButton) {
            a = ws;
            e = we;
        }
    }
    // Shift without Ctrl: the selection ends at the caret. Without an anchor both stay -1. Shift
    // at the anchor itself makes both equal, which counts as no selection but keeps the anchor for
    // the next move.
    if (e == -1 && e != a)
        e = m_caret;
    m_anchor = a;
    m_end = e;
    if (a != e)
        m_caret = e;
    InvalidateSelectionChange(oldAnchor, oldEnd);
}

// Repaints one span of rows that covers both the old and the new selection. Going from 3..8 to
// 3..12 repaints the rows from position 3 to 12. An empty side is left out, since its -1 would
// spoil the minimum.
void CSourceEditorModel::InvalidateSelectionChange(int32_t oldAnchor, int32_t oldEnd)
{
    if (!m_view || !m_text || (oldAnchor == m_anchor && oldEnd == m_end))
        return;
    const bool oldEmpty = oldAnchor == oldEnd;
    const bool newEmpty = m_anchor == m_end;
    if (oldEmpty && newEmpty)
        return;
    int32_t low = INT_MAX;
    int32_t high = -1;
    if (!oldEmpty) {
        low = std::min(oldAnchor, oldEnd);
        high = std::max(oldAnchor, oldEnd);
    }
    if (!newEmpty) {
        low = std::min({low, m_anchor, m_end});
        high = std::max({high, m_anchor, m_end});
    }
    const int32_t first = m_text->RowFromPosition(low);
    const int32_t last = m_text->RowFromPosition(high);
    // A position without a row leaves no span to name, so everything is repainted.
    if (first < 0 || last < 0) {
        m_view->InvalidateRows(0, -1);
        return;
    }
    const CFormatRow lastRow = m_text->GetRow(last);
    m_view->InvalidateRows(m_text->GetRow(first).Top, lastRow.Top + lastRow.Height);
}

void CSourceEditorModel::UpdateCaretPosition()
{
    if (!m_text)
        return;
    const int32_t row = m_text->RowFromPosition(m_caret);
    m_caretLine = std::max(row, 0);
    // Line and column count from 0 here, and the getters add 1. A caret at 43 in a line that
    // starts at 40 has column 3, shown as 4. Without a row both are 0.
    m_caretColumn = row >= 0 ? m_caret - m_text->GetRow(row).ParagraphStart : 0;
    if (m_view)
        m_view->OnCaretMoved();
}

// The anchor lies after the end when the selection was made backwards, so the two are put in
// order. Callers must check HasSelection first.
void CSourceEditorModel::GetSelectionRange(int32_t& start, int32_t& end) const
{
    PY_ASSERT(HasSelection());
    start = std::min(m_anchor, m_end);
    end = std::max(m_anchor, m_end);
}

CUnicodeString CSourceEditorModel::GetSelectedText() const
{
    int32_t start = 0;
    int32_t end = 0;
    GetSelectionRange(start, end);
    return ToExternalLineBreaks(m_text->GetText(start, end));
}

// Narrows the layout's word range to the piece around pos that holds no delimiter. If the dot is a
// delimiter, position 4 in "ab.cd" gives [3, 5) and "cd", while position 2, the dot itself, gives
// the word before it, "ab". Only the returned text is trimmed; start and end still include the
// blanks.
CUnicodeString CSourceEditorModel::GetWordAt(int32_t pos, int32_t& start, int32_t& end)
{
    Text().GetWordRange(pos, start, end);
    if (start >= end)
        return {};
    const CUnicodeString& text = m_text->GetText();
    for (int32_t i = std::min(pos, end) - 1; i >= start; --i)
        if (IsWordDelimiter(text[i])) {
            start = i + 1;
            break;
        }
    for (int32_t i = std::max(pos, start); i < end; ++i)
        if (IsWordDelimiter(text[i])) {
            end = i;
            break;
        }
    return text.mid(start, end - start).trimmed();
}

// Replaces the selection, or in overwrite mode the character after the caret, or else just
// inserts. The result tells whether the text accepted the edit; ReplaceAll stops on false. The
// undo group closes on return and may lie inside the group that ReplaceAll opens.
bool CSourceEditorModel::ReplaceSelection(const CUnicodeString& text)
{
    CFormattedText& formatted = Text();
    CUndoGroupGuard group(formatted.GetUndoStack());
    int32_t start = -1;
    int32_t end = -1;
    if (HasSelection()) {
        GetSelectionRange(start, end);
    } else if (m_isOverwrite && m_caret < formatted.GetLength()) {
        start = m_caret;
        end = formatted.NextStop(m_caret, false);
    }
    if (start < 0)
        return formatted.InsertText(m_caret, text);
    // Dropped before the edit, while its positions still fit the text; OnTextChanged sets the
    // caret again afterwards.
    SetCaret(start, 0);
    return formatted.ReplaceText(start, end, text);
}

void CSourceEditorModel::DeleteSelection()
{
    PY_ASSERT(HasSelection() && !m_isReadOnly);
    int32_t start = 0;
    int32_t end = 0;
    GetSelectionRange(start, end);
    SetCaret(start, 0);
    Text().DeleteText(start, end);
}

void CSourceEditorModel::ReplaceBeforeCaret(const CUnicodeString& text, int32_t n)
{
    if (m_isReadOnly || text.isEmpty())
        return;
    // Selects the n characters before the caret so that ReplaceSelection takes them: caret 10 and
    // n 3 select 7 to 10. The first SetCaret clears any older anchor, which Shift would otherwise
    // keep. n must not exceed the caret.
    if (n > 0) {
        const int32_t caret = m_caret;
        SetCaret(caret - n, 0);
        SetCaret(caret, EditorFlags::Shift);
    } else {
        // With nothing to replace, a selection is dropped so that the text is put in at the caret
        // and does not take the selection's place.
        SetCaret(m_caret, 0);
    }
    ReplaceSelection(text);
}

// False does not mean that nothing was typed: it is also the answer for each text other than a
// dot, and for a dot inside a string literal.
bool CSourceEditorModel::TypeText(const CUnicodeString& text)
{
    if (m_isReadOnly || text.isEmpty() || text[0].category() == QChar::Other_Control)
        return false;
    ReplaceSelection(text);
    if (text != u".")
        return false;
    // Read after the edit, when OnTextChanged has moved the caret behind the dot, so the prefix
    // ends with it.
    const CFormatRow row = m_text->GetRow(m_text->RowFromPosition(m_caret));
    const CUnicodeString prefix = m_text->GetText(row.ParagraphStart, m_caret);
    return !IsInsideStringLiteral(prefix, int32_t(prefix.size()), m_colouring.GetCommentPrefix());
}

void CSourceEditorModel::InsertLineBreak()
{
    if (!m_isReadOnly)
        ReplaceSelection(QString(QChar(0x2028)));
}

void CSourceEditorModel::InsertTab()
{
    if (!m_isReadOnly)
        ReplaceSelection(QStringLiteral("    "));
}

void CSourceEditorModel::Backspace()
{
    if (m_isReadOnly || !m_text)
        return;
    if (HasSelection()) {
        DeleteSelection();
        return;
    }
    if (m_caret <= 0)
        return;
    const int32_t caret = m_caret;
    // PrevStop may give a negative value, which is taken as the start of the text.
    const int32_t previous = std::max(m_text->PrevStop(caret, false), 0);
    if (caret - previous < 2) {
        SetCaret(previous, 0);
        m_text->DeleteText(previous, caret);
        return;
    }
    // Inside a cluster of several characters only the last character goes, a surrogate pair whole.
    const CUnicodeString& text = m_text->GetText();
    // A letter with a combining accent is one stop of two units: only the accent goes. A surrogate
    // pair is also two units but goes whole, since half of it is no character.
    const int32_t units = caret >= 2 && text[caret - 1].isLowSurrogate() && text[caret - 2].isHighSurrogate() ? 2 : 1;
    m_text->DeleteText(caret - units, caret);
}

bool CSourceEditorModel::CanDelete() const
{
    return !m_isReadOnly && m_text && (HasSelection() || m_caret < m_text->GetLength());
}

// Deletes up to the next stop, so a cluster goes whole here, unlike in Backspace.
void CSourceEditorModel::DeleteForward()
{
    if (m_isReadOnly || !m_text)
        return;
    if (HasSelection())
        DeleteSelection();
    else if (m_caret < m_text->GetLength())
        m_text->DeleteText(m_caret, m_text->NextStop(m_caret, false));
}

void CSourceEditorModel::Paste(const CUnicodeString& text)
{
    if (m_isReadOnly)
        return;
    const CUnicodeString converted = ConvertLineBreaks(text);
    // An empty paste leaves the selection as it is and does not delete it.
    if (!converted.isEmpty())
        ReplaceSelection(converted);
}

void CSourceEditorModel::MoveCaret(Move move, int32_t flags, int32_t clientHeight)
{
    CFormattedText& text = Text();
    const int32_t length = text.GetLength();
    const bool modifier = (flags & (EditorFlags::Shift | EditorFlags::Ctrl | EditorFlags::Alt)) != 0;
    const int32_t row = text.RowFromPosition(m_caret);
    const auto moveToRow = [&](int32_t target) {
        // The horizontal place is taken from the present caret at each move and is not remembered,
        // so passing through a short line can shift the caret to the left for the lines after it.
        const int32_t position = text.PositionInRow(target, text.CursorX(m_caret));
        if (position != m_caret)
            SetCaret(position, flags);
    };
    switch (move) {
    case Move::Left:
    case Move::Right: {
        // Without a selection or with a modifier the caret moves by a stop (a word with Ctrl, which
        // then selects nothing itself); a selection alone collapses to its end on that side.
        const bool forward = move == Move::Right;
        const int32_t limit = forward ? length : 0;
        // At the text's edge without a selection there is nothing to move or collapse.
        if (!HasSelection() && m_caret == limit)
            return;
        if (!HasSelection() || modifier) {
            const bool words = (flags & EditorFlags::Ctrl) != 0;
            int32_t stop = limit;
            if (m_caret != limit)
                stop = forward ? text.NextStop(m_caret, words) : text.PrevStop(m_caret, words);
            // Ctrl is taken out after a real move, since UpdateSelection would otherwise widen a
            // Shift selection to whole words.
            SetCaret(stop < 0 ? limit : stop, m_caret == limit ? flags : flags & ~EditorFlags::Ctrl);
        } else {
            int32_t start = 0;
            int32_t end = 0;
            GetSelectionRange(start, end);
            SetCaret(forward ? end : start, 0);
        }
        return;
    }
    case Move::Up:
        if (row > 0)
            moveToRow(row - 1);
        return;
    case Move::Down:
        if (row + 1 < text.GetRowCount())
            moveToRow(row + 1);
        return;
    case Move::Home:
        // Ctrl is passed on here: with Shift, UpdateSelection then moves the anchor to the far
        // edge of its word, so that word is selected whole.
        SetCaret((flags & EditorFlags::Ctrl) ? 0 : text.GetRow(row).ParagraphStart, flags);
        return;
    case Move::End:
        if (flags & EditorFlags::Ctrl) {
            SetCaret(length, flags);
        } else {
            const CFormatParagraph& paragraph = text.GetParagraph(text.GetRow(row).Paragraph);
            SetCaret(paragraph.Start + int32_t(paragraph.Text.size()), flags);
        }
        return;
    case Move::PageUp:
    case Move::PageDown: {
        const bool up = move == Move::PageUp;
        const int32_t limit = up ? 0 : text.GetRowCount() - 1;
        if (row == limit)
            return;
        int32_t target = row;
        int32_t sum = 0;
        // Steps over rows until their heights fill the window: rows 16 high and a height of 100
        // give 7 rows, as 6 reach only 96. The first or last row ends the walk early, and a height
        // of 0 stays on the row.
        while (target != limit && sum < clientHeight) {
            target += up ? -1 : 1;
            sum += text.GetRow(target).Height;
        }
        moveToRow(target);
        return;
    }
    }
}

void CSourceEditorModel::SelectAll()
{
    // Clears any anchor, so that Shift below starts the selection at 0. The caret ends up at the
    // end of the text.
    SetCaret(0, 0);
    SetCaret(Text().GetLength(), EditorFlags::Shift);
}

bool CSourceEditorModel::CanUndo() const
{
    return m_text && m_text->GetUndoStack().CanUndo();
}

bool CSourceEditorModel::CanRedo() const
{
    return m_text && m_text->GetUndoStack().CanRedo();
}

void CSourceEditorModel::Undo()
{
    if (!m_isReadOnly && CanUndo())
        m_text->GetUndoStack().Undo();
}

void CSourceEditorModel::Redo()
{
    if (!m_isReadOnly && CanRedo())
        m_text->GetUndoStack().Redo();
}

int32_t CSourceEditorModel::SearchText(const CUnicodeString& text, bool matchCase, bool down, int32_t start) const
{
    if (!m_text || text.isEmpty())
        return -1;
    // Comparing without case keeps both texts' lengths, so a match's place and length are the text's own.
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const CUnicodeString& content = m_text->GetText();
    if (down)
        return int32_t(content.indexOf(text, start, cs));
    // Upwards a match must begin before start. At 0 there is none, and start - 1 would be -1,
    // which Qt takes as the last character.
    if (start <= 0)
        return -1;
    return int32_t(content.lastIndexOf(text, start - 1, cs));
}

// Selects the match with the caret at its end, so a repeated search downwards goes on behind it: a
// match of 3 characters at 10 leaves anchor 10 and caret 13. When nothing is found, the caret and
// the selection stay.
bool CSourceEditorModel::FindText(const CUnicodeString& text, bool matchCase, bool down, SearchFrom from)
{
    int32_t start = from == SearchFrom::Start ? 0 : from == SearchFrom::End ? Text().GetLength() : m_caret;
    // Upwards from a match, the search starts before it, so that a repeated search moves on.
    if (from == SearchFrom::Caret && !down && HasSelection())
        start = std::min(m_anchor, m_end);
    const int32_t found = SearchText(text, matchCase, down, start);
    if (found < 0)
        return false;
    SetCaret(found, 0);
    SetCaret(found + int32_t(text.size()), EditorFlags::Shift);
    return true;
}

// Replaces the selection only if it equals the searched text, then looks for the next match; any
// other selection is left unedited. The refused flag tells a rejected edit from a search without a
// result, as both return false.
bool CSourceEditorModel::ReplaceAndFindNext(const CUnicodeString& text, const CUnicodeString& replacement,
                                            bool matchCase, bool down, SearchFrom from, bool& refused)
{
    refused = false;
    if (m_isReadOnly)
        return false;
    if (HasSelection()) {
        int32_t start = 0;
        int32_t end = 0;
        GetSelectionRange(start, end);
        const CUnicodeString selected = Text().GetText(start, end);
        if (selected.compare(text, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0 &&
            !ReplaceSelection(replacement)) {
            refused = true;
            return false;
        }
    }
    return FindText(text, matchCase, down, from);
}

bool CSourceEditorModel::ReplaceAndFindNext(const CUnicodeString& text, const CUnicodeString& replacement,
                                            bool matchCase, bool down, SearchFrom from)
{
    bool refused = false;
    return ReplaceAndFindNext(text, replacement, matchCase, down, from, refused);
}

bool CSourceEditorModel::ReplaceAll(const CUnicodeString& text, const CUnicodeString& replacement, bool matchCase)
{
    if (m_isReadOnly)
        return false;
    bool refused = false;
    bool found = false;
    {
        CUndoGroupGuard group(Text().GetUndoStack());
        // With two matches, the first call selects one, the second replaces it and selects the
        // other, and the third replaces that and finds no more. Each search goes on from behind
        // the replacement, so replacing "a" with "aa" comes to an end.
        found = ReplaceAndFindNext(text, replacement, matchCase, true, SearchFrom::Start, refused);
        bool more = found;
        while (more && !refused)
            more = ReplaceAndFindNext(text, replacement, matchCase, true, SearchFrom::Caret, refused);
    }
    if (m_view)
        m_view->InvalidateRows(0, -1);
    return found;
}

void CSourceEditorModel::GoToLine(int32_t n)
{
    PY_ASSERT(n > 0);
    CFormattedText& text = Text();
    const int32_t rows = text.GetRowCount();
    if (rows == 0)
        return;
    // Lines count from 1, and a number past the end goes to the last line: 10 in a text of 3 lines
    // gives row 2.
    SetCaret(text.GetRow(std::min(n - 1, rows - 1)).ParagraphStart, 0);
}

CUnicodeString CSourceEditorModel::GetFindStartText()
{
    if (HasSelection()) {
        int32_t start = 0;
        int32_t end = 0;
        GetSelectionRange(start, end);
        // Kept in the internal form, unlike GetSelectedText, because SearchText compares it with
        // the internal text.
        return Text().GetText(start, end);
    }
    int32_t start = 0;
    int32_t end = 0;
    return GetWordAt(m_caret, start, end);
}

CCharFormat CSourceEditorModel::GetCharFormat(int32_t pos, bool selectionActive)
{
    if (HasSelection()) {
        int32_t start = 0;
        int32_t end = 0;
        GetSelectionRange(start, end);
        if (pos >= start && pos < end)
            return selectionActive ? CCharFormat{ColourRole::Background, ColourRole::Selection}
                                   : CCharFormat{ColourRole::GreyText, ColourRole::Background};
    }
    CCharFormat format;
    format.Back = m_isReadOnly ? ColourRole::ReadOnlyBackground : ColourRole::Background;
    CFormattedText& text = Text();
    const CFormatParagraph& paragraph = text.GetParagraph(text.ParagraphFromPosition(pos));
    const int32_t i = pos - paragraph.Start;
    // The position of a line break or the text's end has no character in the paragraph, and
    // Classify asserts that there is one.
    if (i >= int32_t(paragraph.Text.size()))
        format.Text = m_isReadOnly ? ColourRole::GreyText : ColourRole::Text;
    else
        format.Text = m_colouring.Classify(paragraph.Text, i, m_isReadOnly).Role;
    return format;
}

QList<QTextLayout::FormatRange> CSourceEditorModel::GetParagraphFormats(const CUnicodeString& paragraph)
{
    // Plain text takes the painter's pen; only the other colours become formats.
    QList<QTextLayout::FormatRange> formats;
    // Found once for the whole paragraph, which spares Classify a scan of the line for each token.
    const int32_t comment = m_colouring.FindComment(paragraph);
    const ColourRole plain = m_isReadOnly ? ColourRole::GreyText : ColourRole::Text;
    for (int32_t i = 0; i < paragraph.size();) {
        const CColourToken token = m_colouring.Classify(paragraph, i, m_isReadOnly, comment);
        // Goes on from the token's end, so strings and comments are met at their first character
        // and taken whole, blanks included. The step of at least one keeps the loop moving.
        i = std::max(token.End, i + 1);
        if (token.Role == plain)
            continue;
        QTextLayout::FormatRange range;
        range.start = token.Start;
        range.length = token.End - token.Start;
        range.format.setForeground(m_view ? m_view->GetColour(token.Role) : QColor(Qt::black));
        formats.append(range);
    }
    return formats;
}

CMemberListRequest CSourceEditorModel::RequestMemberList()
{
    if (m_isReadOnly || !m_text)
        return {};
    // Drops the selection without moving the caret.
    SetCaret(m_caret, 0);
    const CFormatRow row = m_text->GetRow(m_text->RowFromPosition(m_caret));
    const CUnicodeString prefix = m_text->GetText(row.ParagraphStart, m_caret);
    return m_provider.Request(prefix, int32_t(prefix.size()));
}

// Called by the text once it has changed. The caret goes behind inserted text and to the start of
// deleted text: 10 to 14 gives 14 after an insertion and 10 after a deletion. This is why most
// editing methods do not place the caret after the edit.
void CSourceEditorModel::OnTextChanged(int32_t start, int32_t end, bool inserted)
{
    const int32_t caret = inserted ? end : start;
    PY_ASSERT(caret <= Text().GetLength());
    SetCaret(caret, 0);
    if (m_view)
        m_view->OnTextSizeChanged();
}

void CSourceEditorModel::InvalidateRows(int32_t top, int32_t bottom)
{
    if (m_view)
        m_view->InvalidateRows(top, bottom);
}

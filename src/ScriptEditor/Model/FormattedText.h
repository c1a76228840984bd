#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "ScriptEditor/Model/FontFallback.h"
#include "Workspace/Edits/UndoStack.h"

#include <QFont>
#include <QSize>
#include <QTextLayout>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

// What a formatted text needs from its owner: the font, and the reaction to its changes.
class IFormattedTextSite
{
public:
    virtual ~IFormattedTextSite() = default;
    // After every edit: the inserted range [start, end) when inserted, else start and -1.
    virtual void OnTextChanged(int32_t start, int32_t end, bool inserted) = 0;
    // After an edit was laid out: the y range that changed, bottom -1 for "to the end of the text".
    virtual void InvalidateRows(int32_t top, int32_t bottom)
    {
        (void)top;
        (void)bottom;
    }
    virtual QFont GetFont() const = 0;
    // What the layouts keep of font fallback; null switches fallback off: every character is laid out in
    // the font, also those it lacks.
    virtual CFontFallback* GetFontFallback() = 0;
    // The character formats (colours) of a paragraph, applied when it is laid out.
    virtual QList<QTextLayout::FormatRange> GetParagraphFormats(const CUnicodeString& paragraph)
    {
        (void)paragraph;
        return {};
    }
};

// One row of the layout: a paragraph is one row unless a width limit breaks it.
struct CFormatRow
{
    int32_t Paragraph = 0;
    int32_t Line = 0;
    int32_t ParagraphStart = 0;
    // The row's characters [Start, End); the last row of a paragraph ends at the paragraph's end.
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Top = 0;
    int32_t Height = 0;
    // 2 pixels more than its text, never more than the width limit.
    int32_t Width = 0;
    bool IsParagraphFirst = true;
    bool IsParagraphLast = true;
};

// One paragraph as laid out: its text (tabs as blanks) and the text layout that shaped it, with font
// fallback (CFontFallback) and bidirectional order done by Qt.
struct CParagraphLayout
{
    int32_t RowCount = 1;
    int32_t Height = 0;
    int32_t Width = 2;
    CUnicodeString Text;
    // Null for an empty paragraph and for one too long to lay out: both show as one empty row.
    std::shared_ptr<QTextLayout> Layout;
    std::vector<int32_t> LineTops;
    // A row of plain characters in a font that sets each of them in the same width (CPlainMetrics) is
    // measured without shaping; its text layout is made when it is first drawn or asked for a position.
    bool IsShaped = true;
};

// What a font gives every row of plain characters (printable ASCII) when each of them takes the same
// advance in it, without kerning or ligatures: such a row is measured by counting. Found once per font by
// shaping every pair of those characters; not valid for a font that sets them otherwise.
struct CPlainMetrics
{
    bool IsValid = false;
    // In 1/64 pixel, as the text layout adds advances.
    int64_t Advance = 0;
    int32_t Height = 0;
};

// A paragraph with its place: its first character, the top of its first row and the index of that row.
struct CFormatParagraph : CParagraphLayout
{
    int32_t Start = 0;
    int32_t Top = 0;
    int32_t FirstRow = 0;
};

// The laid-out form of one text: paragraphs end at LINE FEED and LINE SEPARATOR. Answers the geometric
// questions of an editor and performs the edits, each recording its undo event in the text's own stack.
// All positions are UTF-16 code-unit indices; coordinates are pixels of the text's own space.
class CFormattedText
{
public:
    static constexpr int32_t MaxParagraphLength = 32768;

    CFormattedText(const CUnicodeString& text, IFormattedTextSite* site);
    CFormattedText(const CFormattedText&) = delete;
    CFormattedText& operator=(const CFormattedText&) = delete;
    ~CFormattedText();

    void EnsureLayout();
    void InvalidateLayout() { m_isLayoutValid = false; }
    bool IsLayoutValid() const { return m_isLayoutValid; }
    bool IsWrapped() const { return m_isWrapped; }
    void SetWidth(int32_t width);
    int32_t GetWidthLimit() const { return m_widthLimit; }
    QSize GetSize();

    const CUnicodeString& GetText() const { return m_text; }
    CUnicodeString GetText(int32_t start, int32_t end) const { return m_text.mid(start, end - start); }
    int32_t GetLength() const { return int32_t(m_text.size()); }
    bool IsLineBreak(int32_t pos) const;

    int32_t GetParagraphCount();
    CFormatParagraph GetParagraph(int32_t index);
    int32_t ParagraphFromPosition(int32_t pos);
    int32_t GetRowCount();
    CFormatRow GetRow(int32_t row);
    // The row that holds pos (a paragraph's end belongs to its last row); -1 outside the text.
    int32_t RowFromPosition(int32_t pos);
    // The first row whose bottom lies below y, else the last row.
    int32_t RowFromY(int32_t y);
    // The x of the caret's left edge before the character at pos (at a row's end: the end of its text).
    int32_t CursorX(int32_t pos);
    // The width of the character cluster that starts at pos, 0 at a row's end.
    int32_t ClusterWidth(int32_t pos);
    // The position in the row nearest to x; right of the text, the row's end.
    int32_t PositionInRow(int32_t row, int32_t x);

    // The next caret (or word) stop after pos, -1 when none; pos outside the text is an internal error.
    int32_t NextStop(int32_t pos, bool words);
    int32_t PrevStop(int32_t pos, bool words);
    void GetWordRange(int32_t pos, int32_t& start, int32_t& end);

    // The edits: each records the opposite edit in the undo stack, changes the text, lays out the changed
    // paragraphs and tells the site. Insert and replace do nothing (and return false) when the result
    // could not be laid out.
    bool InsertText(int32_t pos, const CUnicodeString& text);
    bool ReplaceText(int32_t start, int32_t end, const CUnicodeString& text);
    void DeleteText(int32_t start, int32_t end);
    // Whether inserting text at pos (into a paragraph that still holds replacedLength replaced characters)
    // leaves every paragraph it touches layable.
    bool ValidateEdit(int32_t pos, const CUnicodeString& text, int32_t replacedLength = 0);

    CUndoStack& GetUndoStack() { return m_undoStack; }

private:
    static bool IsSeparator(QChar c) { return c == u'\n' || c == QChar(0x2028); }
    void Layout();
    // Measures the paragraph, shaping it unless it is plain (CPlainMetrics).
    void LayParagraph(CParagraphLayout& paragraph) const;
    void Shape(CParagraphLayout& paragraph) const;
    // The paragraph at index with its text layout made.
    const CParagraphLayout& Shaped(size_t index);
    // Lays the text of [start, end) out as paragraphs, appended to the lists.
    void LayParagraphs(int32_t start, int32_t end, std::vector<CParagraphLayout>& paragraphs,
                       std::vector<int32_t>& starts) const;
    int32_t LineHeight() const;
    // Lays the paragraphs touched by replacing [start, oldEnd) with newLength characters out again.
    void Relayout(int32_t start, int32_t oldEnd, int32_t newLength);
    // The line of the shaped paragraph at index.
    QTextLine LineOf(size_t index, int32_t line);
    int32_t ParagraphEnd(int32_t index) const;
    int32_t StopInParagraph(int32_t pos, bool words, bool next);
    bool IsWordStop(int32_t pos);

    CUnicodeString m_text;
    IFormattedTextSite* m_site;
    QFont m_font;
    CPlainMetrics m_plain;
    int32_t m_widthLimit = INT_MAX;
    std::vector<CParagraphLayout> m_paragraphs;
    // The places of the paragraphs, apart from them so that an edit moves the places below it quickly.
    std::vector<int32_t> m_starts;
    std::vector<int32_t> m_tops;
    std::vector<int32_t> m_firstRows;
    int32_t m_rowCount = 0;
    QSize m_size;
    bool m_isLayoutValid = false;
    bool m_isWrapped = false;
    CUndoStack m_undoStack;
};

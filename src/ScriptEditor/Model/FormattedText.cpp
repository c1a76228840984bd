#include "ScriptEditor/Model/FormattedText.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/TextEditEvents.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

CFormattedText::CFormattedText(const CUnicodeString& text, IFormattedTextSite* site)
    : m_text(text), m_site(site), m_font(site ? site->GetFont() : QFont())
{
    PY_ASSERT(site);
}

CFormattedText::~CFormattedText() = default;

int32_t CFormattedText::LineHeight() const
{
    return QFontMetrics(m_font).height();
}

void CFormattedText::EnsureLayout()
{
    if (!m_isLayoutValid)
        Layout();
    PY_ASSERT(m_isLayoutValid);
}

void CFormattedText::SetWidth(int32_t width)
{
    if (width == m_widthLimit)
        return;
    if (m_isLayoutValid && (m_isWrapped || width < m_size.width()))
        m_isLayoutValid = false;
    m_widthLimit = width;
}

QSize CFormattedText::GetSize()
{
    EnsureLayout();
    return m_size;
}

bool CFormattedText::IsLineBreak(int32_t pos) const
{
    return pos >= 0 && pos < GetLength() && IsSeparator(m_text[pos]);
}

void CFormattedText::LayParagraph(CFormatParagraph& paragraph) const
{
    paragraph.Layout.reset();
    paragraph.LineTops.assign(1, 0);
    paragraph.RowCount = 1;
    const int32_t length = int32_t(paragraph.Text.size());
    if (length == 0 || length > MaxParagraphLength) {
        paragraph.Height = LineHeight();
        paragraph.Width = 2;
        return;
    }
    auto layout = std::make_shared<QTextLayout>(paragraph.Text, m_font);
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(m_widthLimit == INT_MAX ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->beginLayout();
    int32_t y = 0;
    int32_t width = 0;
    paragraph.LineTops.clear();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // A row is 2 pixels wider than its text and never wider than the limit.
        line.setLineWidth(m_widthLimit == INT_MAX ? qreal(1 << 24) : qreal(std::max(m_widthLimit - 2, 1)));
        line.setPosition(QPointF(0, y));
        paragraph.LineTops.push_back(y);
        y += int32_t(std::ceil(line.height()));
        width = std::max(width, std::min(int32_t(std::ceil(line.naturalTextWidth())) + 2, m_widthLimit));
    }
    layout->endLayout();
    paragraph.RowCount = int32_t(paragraph.LineTops.size());
    paragraph.Height = y;
    paragraph.Width = width;
    paragraph.Layout = std::move(layout);
}

namespace
{
// The paragraphs of a text: their lengths, split at the separators, tabs counted as blanks.
template <class F>
void SplitParagraphs(const CUnicodeString& text, int32_t from, int32_t to, F take)
{
    int32_t start = from;
    for (int32_t i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || c == QChar(0x2028)) {
            take(start, i);
            start = i + 1;
        }
    }
    take(start, to);
}

CUnicodeString ParagraphText(const CUnicodeString& text, int32_t start, int32_t end)
{
    CUnicodeString result = text.mid(start, end - start);
    result.replace(u'\t', u' ');
    return result;
}
} // namespace

void CFormattedText::Layout()
{
    m_paragraphs.clear();
    m_size = QSize(0, 0);
    int32_t top = 0;
    int32_t rows = 0;
    SplitParagraphs(m_text, 0, GetLength(), [&](int32_t start, int32_t end) {
        CFormatParagraph paragraph;
        paragraph.Start = start;
        paragraph.Text = ParagraphText(m_text, start, end);
        LayParagraph(paragraph);
        paragraph.Top = top;
        paragraph.FirstRow = rows;
        top += paragraph.Height;
        rows += paragraph.RowCount;
        m_size.setWidth(std::max(m_size.width(), paragraph.Width));
        m_paragraphs.push_back(std::move(paragraph));
    });
    m_size.setHeight(top);
    m_rowCount = rows;
    m_isWrapped = rows > int32_t(m_paragraphs.size());
    m_isLayoutValid = true;
}

void CFormattedText::Relayout(int32_t start, int32_t oldEnd, int32_t newLength)
{
    if (!m_isLayoutValid)
        return;
    const int32_t delta = newLength - (oldEnd - start);
    // The paragraphs the old range touched, by their old starts.
    const int32_t first = ParagraphFromPosition(start);
    const int32_t last = ParagraphFromPosition(oldEnd);
    const CFormatParagraph& lastParagraph = m_paragraphs[size_t(last)];
    const int32_t from = m_paragraphs[size_t(first)].Start;
    const int32_t to = lastParagraph.Start + int32_t(lastParagraph.Text.size()) + delta;
    const int32_t top = m_paragraphs[size_t(first)].Top;
    const int32_t firstRow = m_paragraphs[size_t(first)].FirstRow;
    int32_t oldHeight = 0;
    int32_t oldRows = 0;
    for (int32_t i = first; i <= last; ++i) {
        oldHeight += m_paragraphs[size_t(i)].Height;
        oldRows += m_paragraphs[size_t(i)].RowCount;
    }

    std::vector<CFormatParagraph> fresh;
    int32_t y = top;
    int32_t rows = firstRow;
    SplitParagraphs(m_text, from, to, [&](int32_t s, int32_t e) {
        CFormatParagraph paragraph;
        paragraph.Start = s;
        paragraph.Text = ParagraphText(m_text, s, e);
        LayParagraph(paragraph);
        paragraph.Top = y;
        paragraph.FirstRow = rows;
        y += paragraph.Height;
        rows += paragraph.RowCount;
        fresh.push_back(std::move(paragraph));
    });
    const int32_t heightDelta = (y - top) - oldHeight;
    const int32_t rowDelta = (rows - firstRow) - oldRows;
    const auto freshCount = int32_t(fresh.size());
    m_paragraphs.erase(m_paragraphs.begin() + first, m_paragraphs.begin() + last + 1);
    m_paragraphs.insert(m_paragraphs.begin() + first, std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
    for (auto i = size_t(first + freshCount); i < m_paragraphs.size(); ++i) {
        CFormatParagraph& paragraph = m_paragraphs[i];
        paragraph.Start += delta;
        paragraph.Top += heightDelta;
        paragraph.FirstRow += rowDelta;
    }
    m_rowCount += rowDelta;
    int32_t width = 0;
    for (const CFormatParagraph& paragraph : m_paragraphs)
        width = std::max(width, paragraph.Width);
    m_size = QSize(width, m_size.height() + heightDelta);
    const bool moved = heightDelta != 0 || freshCount != last - first + 1;
    m_site->InvalidateRows(top, moved ? -1 : y);
}

int32_t CFormattedText::GetParagraphCount()
{
    EnsureLayout();
    return int32_t(m_paragraphs.size());
}

const CFormatParagraph& CFormattedText::GetParagraph(int32_t index)
{
    EnsureLayout();
    PY_ASSERT(index >= 0 && index < int32_t(m_paragraphs.size()));
    return m_paragraphs[size_t(index)];
}

int32_t CFormattedText::ParagraphFromPosition(int32_t pos)
{
    EnsureLayout();
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), pos,
                               [](int32_t p, const CFormatParagraph& paragraph) { return p < paragraph.Start; });
    return std::max(int32_t(it - m_paragraphs.begin()) - 1, 0);
}

int32_t CFormattedText::GetRowCount()
{
    EnsureLayout();
    return m_rowCount;
}

QTextLine CFormattedText::LineOf(const CFormatParagraph& paragraph, int32_t line) const
{
    return paragraph.Layout ? paragraph.Layout->lineAt(line) : QTextLine();
}

CFormatRow CFormattedText::GetRow(int32_t row)
{
    EnsureLayout();
    PY_ASSERT(row >= 0 && row < m_rowCount);
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), row,
                               [](int32_t r, const CFormatParagraph& paragraph) { return r < paragraph.FirstRow; });
    const CFormatParagraph& paragraph = *(it - 1);
    CFormatRow result;
    result.Paragraph = int32_t(it - m_paragraphs.begin()) - 1;
    result.Line = row - paragraph.FirstRow;
    result.ParagraphStart = paragraph.Start;
    result.IsParagraphFirst = result.Line == 0;
    result.IsParagraphLast = result.Line == paragraph.RowCount - 1;
    result.Top = paragraph.Top + paragraph.LineTops[size_t(result.Line)];
    const QTextLine line = LineOf(paragraph, result.Line);
    if (line.isValid()) {
        result.Start = paragraph.Start + line.textStart();
        result.End = result.IsParagraphLast ? paragraph.Start + int32_t(paragraph.Text.size())
                                            : result.Start + line.textLength();
        result.Height = int32_t(std::ceil(line.height()));
        result.Width = std::min(int32_t(std::ceil(line.naturalTextWidth())) + 2, m_widthLimit);
    } else {
        result.Start = paragraph.Start;
        result.End = paragraph.Start + int32_t(paragraph.Text.size());
        result.Height = paragraph.Height;
        result.Width = 2;
    }
    return result;
}

int32_t CFormattedText::RowFromPosition(int32_t pos)
{
    if (pos < 0 || pos > GetLength())
        return -1;
    const CFormatParagraph& paragraph = m_paragraphs[size_t(ParagraphFromPosition(pos))];
    if (!paragraph.Layout)
        return paragraph.FirstRow;
    const int32_t relative = pos - paragraph.Start;
    if (relative >= int32_t(paragraph.Text.size()))
        return paragraph.FirstRow + paragraph.RowCount - 1;
    for (int32_t i = paragraph.RowCount - 1; i > 0; --i)
        if (paragraph.Layout->lineAt(i).textStart() <= relative)
            return paragraph.FirstRow + i;
    return paragraph.FirstRow;
}

int32_t CFormattedText::RowFromY(int32_t y)
{
    EnsureLayout();
    auto it = std::upper_bound(m_paragraphs.begin(), m_paragraphs.end(), y, [](int32_t value, const CFormatParagraph& p) {
        return value < p.Top + p.Height;
    });
    if (it == m_paragraphs.end())
        return m_rowCount - 1;
    for (int32_t i = it->RowCount - 1; i > 0; --i)
        if (it->Top + it->LineTops[size_t(i)] <= y)
            return it->FirstRow + i;
    return it->FirstRow;
}

int32_t CFormattedText::CursorX(int32_t pos)
{
    const int32_t row = RowFromPosition(pos);
    if (row < 0)
        return 0;
    const CFormatRow info = GetRow(row);
    const CFormatParagraph& paragraph = m_paragraphs[size_t(info.Paragraph)];
    const QTextLine line = LineOf(paragraph, info.Line);
    if (!line.isValid())
        return 0;
    return int32_t(std::lround(line.cursorToX(pos - paragraph.Start)));
}

int32_t CFormattedText::ClusterWidth(int32_t pos)
{
    const int32_t next = NextStop(pos, false);
    const int32_t row = RowFromPosition(pos);
    if (next < 0 || row < 0 || IsLineBreak(pos) || pos >= GetRow(row).End)
        return 0;
    return std::abs(CursorX(next) - CursorX(pos));
}

int32_t CFormattedText::PositionInRow(int32_t row, int32_t x)
{
    const CFormatRow info = GetRow(row);
    const CFormatParagraph& paragraph = m_paragraphs[size_t(info.Paragraph)];
    const QTextLine line = LineOf(paragraph, info.Line);
    if (!line.isValid())
        return info.Start;
    const int32_t position = paragraph.Start + line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return std::clamp(position, info.Start, info.End);
}

int32_t CFormattedText::StopInParagraph(int32_t pos, bool words, bool next)
{
    const CFormatParagraph& paragraph = m_paragraphs[size_t(ParagraphFromPosition(pos))];
    const int32_t length = int32_t(paragraph.Text.size());
    const int32_t relative = pos - paragraph.Start;
    if (next && relative >= length)
        return pos < GetLength() ? pos + 1 : -1;
    if (!next && relative <= 0)
        return pos > 0 ? pos - 1 : -1;
    QTextBoundaryFinder finder(words ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, paragraph.Text);
    finder.setPosition(relative);
    qsizetype found = next ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (found < 0)
        found = next ? length : 0;
    return paragraph.Start + int32_t(found);
}

int32_t CFormattedText::NextStop(int32_t pos, bool words)
{
    PY_ASSERT(pos >= 0 && pos <= GetLength());
    EnsureLayout();
    return StopInParagraph(pos, words, true);
}

int32_t CFormattedText::PrevStop(int32_t pos, bool words)
{
    PY_ASSERT(pos >= 0 && pos <= GetLength());
    EnsureLayout();
    return StopInParagraph(pos, words, false);
}

bool CFormattedText::IsWordStop(int32_t pos)
{
    const CFormatParagraph& paragraph = m_paragraphs[size_t(ParagraphFromPosition(pos))];
    const int32_t relative = pos - paragraph.Start;
    if (relative <= 0 || relative >= int32_t(paragraph.Text.size()))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, paragraph.Text);
    finder.setPosition(relative);
    return finder.isAtBoundary();
}

void CFormattedText::GetWordRange(int32_t pos, int32_t& start, int32_t& end)
{
    EnsureLayout();
    pos = std::clamp(pos, 0, GetLength());
    if (IsWordStop(pos)) {
        start = pos;
    } else {
        start = PrevStop(pos, true);
        if (start < 0)
            start = 0;
    }
    end = pos < GetLength() ? NextStop(pos, true) : -1;
    if (end < 0)
        end = GetLength();
}

bool CFormattedText::ValidateEdit(int32_t pos, const CUnicodeString& text, int32_t replacedLength)
{
    (void)replacedLength;
    EnsureLayout();
    // The paragraph at pos with its separator; the inserted text joins its head and its tail.
    const int32_t index = ParagraphFromPosition(pos);
    const CFormatParagraph& paragraph = m_paragraphs[size_t(index)];
    const int32_t begin = paragraph.Start;
    const int32_t end = index + 1 < int32_t(m_paragraphs.size()) ? m_paragraphs[size_t(index) + 1].Start : GetLength();
    const int32_t head = pos - begin;
    const int32_t tail = std::max(end - pos, 0);
    int32_t run = head;
    bool endsWithSeparator = end > begin && IsSeparator(m_text[end - 1]);
    for (QChar c : text) {
        if (IsSeparator(c)) {
            if (run > MaxParagraphLength)
                return false;
            run = 0;
        } else {
            ++run;
        }
    }
    // The tail still holds the replaced characters and the separator, which ends the last piece.
    run += tail - (endsWithSeparator ? 1 : 0);
    return run <= MaxParagraphLength;
}

bool CFormattedText::InsertText(int32_t pos, const CUnicodeString& text)
{
    PY_ASSERT(pos >= 0 && pos <= GetLength());
    if (!ValidateEdit(pos, text))
        return false;
    const auto length = int32_t(text.size());
    m_undoStack.AddEvent(new CTextDeleteEvent(this, pos, pos + length));
    m_text.insert(pos, text);
    Relayout(pos, pos, length);
    m_site->OnTextChanged(pos, pos + length, true);
    return true;
}

bool CFormattedText::ReplaceText(int32_t start, int32_t end, const CUnicodeString& text)
{
    PY_ASSERT(start >= 0 && start <= end && end <= GetLength());
    if (!ValidateEdit(start, text, end - start))
        return false;
    const auto length = int32_t(text.size());
    m_undoStack.AddEvent(new CTextReplaceEvent(this, start, start + length, GetText(start, end)));
    m_text.replace(start, end - start, text);
    Relayout(start, end, length);
    m_site->OnTextChanged(start, start + length, true);
    return true;
}

void CFormattedText::DeleteText(int32_t start, int32_t end)
{
    PY_ASSERT(start >= 0 && start <= end && end <= GetLength());
    m_undoStack.AddEvent(new CTextInsertEvent(this, start, GetText(start, end)));
    m_text.remove(start, end - start);
    Relayout(start, end, 0);
    m_site->OnTextChanged(start, -1, false);
}

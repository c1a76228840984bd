/*
 * Lays a text out as paragraphs split at separators, and answers where its rows, characters and
 * word stops are. Four lists share the paragraph index: the paragraphs, their start positions,
 * their tops and their first rows; the last three ascend and are searched by bisection. The layout
 * is built when first asked for. In a suitable font, unwrapped plain paragraphs are only measured
 * then and shaped when a caller needs glyph positions. An edit is checked where it adds text,
 * records its inverse for undo, changes the text, lays out the touched paragraphs and then tells
 * the site.
 */
#include "ScriptEditor/Model/FormattedText.h"

#include "Platform/Objects/Exceptions.h"
#include "ScriptEditor/Model/TextEditEvents.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace
{
constexpr char16_t FirstPlain = 0x20;
constexpr char16_t LastPlain = 0x7E;

// The font that lays the paragraphs out: with fallback off, only the font itself.
QFont ShapingFont(const QFont& font, bool fallback)
{
    // The flag is added to the font's other strategy flags, which stay as they are.
    QFont shaping = font;
    if (!fallback)
        shaping.setStyleStrategy(QFont::StyleStrategy(shaping.styleStrategy() | QFont::NoFontMerging));
    return shaping;
}

// Finds out whether every plain character takes the same advance beside every other one, so that a
// paragraph's width can be had by multiplication. Any failed check returns the metrics without
// marking them valid, and the paragraphs are then shaped one by one.
CPlainMetrics MeasurePlainMetrics(const QFont& font)
{
    // Every ordered pair of the plain characters.
    CUnicodeString probe;
    // Pairs are needed because kerning and ligatures depend on the neighbour. The 95 characters
    // make 9025 pairs, a probe of 18050 characters.
    for (char16_t first = FirstPlain; first <= LastPlain; ++first)
        for (char16_t second = FirstPlain; second <= LastPlain; ++second)
            probe.append(QChar(first)).append(QChar(second));
    QTextLayout layout(probe, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The huge width, with wrapping off, keeps the whole probe on one line.
    line.setLineWidth(qreal(1 << 24));
    layout.endLayout();
    CPlainMetrics metrics;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return metrics;
    // One font for all, one glyph per character, every glyph as wide as the first.
    QList<qreal> xs;
    for (const QGlyphRun& run : runs) {
        // A second font means that some plain character was taken from elsewhere, with its own
        // widths.
        if (run.rawFont() != runs.first().rawFont())
            return metrics;
        for (const QPointF& position : run.positions())
            xs.append(position.x());
    }
    // Fewer or more glyphs than characters, as with a ligature, rule out counting characters.
    if (xs.size() != probe.size())
        return metrics;
    std::sort(xs.begin(), xs.end());
    // Advances are whole 64ths of a pixel: 7.5 pixels are 480. The total must be an exact
    // multiple, since a small error in one advance would add up along a row.
    const auto advance = std::llround(line.naturalTextWidth() * 64 / qreal(probe.size()));
    if (advance <= 0 || std::llround(line.naturalTextWidth() * 64) != advance * probe.size())
        return metrics;
    // An even total could still hide uneven glyphs, so glyph i must also stand exactly i advances
    // from the first.
    for (qsizetype i = 0; i < xs.size(); ++i)
        if (std::llround((xs[i] - xs.first()) * 64) != advance * i)
            return metrics;
    metrics.IsValid = true;
    metrics.Advance = advance;
    metrics.Height = int32_t(std::ceil(line.height()));
    return metrics;
}

// The plain metrics of a font, found once for each font.
CPlainMetrics PlainMetricsOf(const QFont& font)
{
    // The style strategy is part of the key because ShapingFont changes just that, and the result
    // with merging must not serve the font without it.
    static QHash<QString, CPlainMetrics> known;
    const QString key = font.key() + QString::number(int(font.styleStrategy()));
    const auto found = known.constFind(key);
    if (found != known.constEnd())
        return *found;
    return *known.insert(key, MeasurePlainMetrics(font));
}

bool IsPlain(const CUnicodeString& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QChar(FirstPlain) && c <= QChar(LastPlain); });
}
} // namespace

CFormattedText::CFormattedText(const CUnicodeString& text, IFormattedTextSite* site)
    : m_text(text), m_site(site), m_font(site ? site->GetFont() : QFont())
{
    // The assertion runs after the initializers, which is why the font's initializer has to cope
    // with a null site itself.
    PY_ASSERT(site);
    m_plain = PlainMetricsOf(ShapingFont(m_font, m_site->GetFontFallback() != nullptr));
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
    // An unwrapped layout 300 wide stays good when the limit goes from 500 to 400, but not to 250.
    // Wrapped rows may break elsewhere at any new width, so they are dropped on every change.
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

// Chooses between three forms: no layout at all for an empty or over-long paragraph, measured only
// for a plain one, and fully shaped for the rest. The one-row defaults set first hold for the
// first two.
void CFormattedText::LayParagraph(CParagraphLayout& paragraph) const
{
    paragraph.Layout.reset();
    paragraph.LineTops.assign(1, 0);
    paragraph.RowCount = 1;
    paragraph.IsShaped = true;
    const int32_t length = int32_t(paragraph.Text.size());
    // These count as shaped although Layout stays null, so Shaped does not try them again; readers
    // must test Layout before using it.
    if (length == 0 || length > MaxParagraphLength) {
        paragraph.Height = LineHeight();
        paragraph.Width = 2;
        return;
    }
    // A width limit rules this out, since only a shaped layout knows where rows break. Ten
    // characters at an advance of 490 are 76.56 pixels, rounded up to 77, and 2 more give 79.
    if (m_plain.IsValid && m_widthLimit == INT_MAX && IsPlain(paragraph.Text)) {
        paragraph.IsShaped = false;
        paragraph.Height = m_plain.Height;
        // As the layout rounds its natural width up, 2 pixels more.
        paragraph.Width = int32_t((length * m_plain.Advance + 63) / 64) + 2;
        return;
    }
    Shape(paragraph);
}

void CFormattedText::Shape(CParagraphLayout& paragraph) const
{
    CFontFallback* fallback = m_site->GetFontFallback();
    auto layout = std::make_shared<QTextLayout>(paragraph.Text, ShapingFont(m_font, fallback != nullptr));
    // Without the cache Qt drops most of the shaping data at endLayout, and drawing would have to
    // make it again.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(m_widthLimit == INT_MAX ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats = m_site->GetParagraphFormats(paragraph.Text);
    if (fallback)
        formats += fallback->MissingCharFormats(paragraph.Text);
    layout->setFormats(formats);
    layout->beginLayout();
    int32_t y = 0;
    int32_t width = 0;
    // The single top put in by LayParagraph, or the tops of an earlier pass, must go before the
    // real rows are added.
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
    // A character found here to have no font is shown in the font itself, as everywhere after: the
    // paragraph is shaped once more, with it known.
    if (fallback && fallback->NoteMissingChars(paragraph.Text, *layout)) {
        // The repetition ends because NoteMissingChars returns true only when the set grew, and
        // characters already in the set are not looked at again.
        Shape(paragraph);
        return;
    }
    paragraph.RowCount = int32_t(paragraph.LineTops.size());
    paragraph.Height = y;
    paragraph.Width = width;
    paragraph.Layout = std::move(layout);
    paragraph.IsShaped = true;
}

// Late shaping rewrites the paragraph's own height, width and row count but not m_tops,
// m_firstRows or m_size. The placement therefore rests on the plain metrics agreeing with what
// Shape finds.
const CParagraphLayout& CFormattedText::Shaped(size_t index)
{
    CParagraphLayout& paragraph = m_paragraphs[index];
    if (!paragraph.IsShaped)
        Shape(paragraph);
    return paragraph;
}

void CFormattedText::LayParagraphs(int32_t start, int32_t end, std::vector<CParagraphLayout>& paragraphs,
                                   std::vector<int32_t>& starts) const
{
    int32_t from = start;
    const auto take = [&](int32_t to) {
        CParagraphLayout paragraph;
        paragraph.Text = m_text.mid(from, to - from);
        // One character replaces one, so positions in the paragraph's text still match those in
        // m_text.
        paragraph.Text.replace(u'\t', u' ');
        LayParagraph(paragraph);
        paragraphs.push_back(std::move(paragraph));
        starts.push_back(from);
    };
    for (int32_t i = start; i < end; ++i) {
        // The separator belongs to no paragraph's text: with S as a separator, abScd gives
        // paragraphs starting at 0 and 3.
        if (IsSeparator(m_text[i])) {
            take(i);
            from = i + 1;
        }
    }
    // The last piece is taken even when empty. An empty text thus has one paragraph, a text ending
    // in a separator has an empty last one, and the lists are not empty after a layout.
    take(end);
}

void CFormattedText::Layout()
{
    m_paragraphs.clear();
    m_starts.clear();
    LayParagraphs(0, GetLength(), m_paragraphs, m_starts);
    const size_t count = m_paragraphs.size();
    m_tops.resize(count);
    m_firstRows.resize(count);
    int32_t top = 0;
    int32_t rows = 0;
    int32_t width = 0;
    for (size_t i = 0; i < count; ++i) {
        // Tops and first rows are running sums: heights of 16, 32 and 16 give the tops 0, 16 and
        // 48 and a total height of 64.
        m_tops[i] = top;
        m_firstRows[i] = rows;
        top += m_paragraphs[i].Height;
        rows += m_paragraphs[i].RowCount;
        width = std::max(width, m_paragraphs[i].Width);
    }
    m_size = QSize(width, top);
    m_rowCount = rows;
    m_isWrapped = rows > int32_t(count);
    m_isLayoutValid = true;
}

// Uses the stored paragraph, not m_text, so Relayout can still ask for an old end after the text
// has changed.
int32_t CFormattedText::ParagraphEnd(int32_t index) const
{
    return m_starts[size_t(index)] + int32_t(m_paragraphs[size_t(index)].Text.size());
}

// Repairs the lists after an edit instead of laying the whole text out again. It must run once
// m_text has changed but while the lists still describe the old text; start and oldEnd are
// positions in the old text.
void CFormattedText::Relayout(int32_t start, int32_t oldEnd, int32_t newLength)
{
    // Nothing to repair: the next query lays out the new text in full.
    if (!m_isLayoutValid)
        return;
    // Replacing positions 3 to 5 with six characters gives a delta of 4.
    const int32_t delta = newLength - (oldEnd - start);
    // The paragraphs the old range touched, by their old starts.
    const int32_t first = ParagraphFromPosition(start);
    const int32_t last = ParagraphFromPosition(oldEnd);
    const int32_t top = m_tops[size_t(first)];
    const int32_t firstRow = m_firstRows[size_t(first)];
    int32_t oldHeight = 0;
    int32_t oldRows = 0;
    bool widestGone = false;
    for (int32_t i = first; i <= last; ++i) {
        oldHeight += m_paragraphs[size_t(i)].Height;
        oldRows += m_paragraphs[size_t(i)].RowCount;
        widestGone = widestGone || m_paragraphs[size_t(i)].Width >= m_size.width();
    }

    std::vector<CParagraphLayout> fresh;
    std::vector<int32_t> freshStarts;
    // The first paragraph's start lies before the edit and holds in both texts; the old end is
    // carried into the new text by the delta. Deleting the separator of abScd touches paragraphs 0
    // and 1, and 0 to 4 is laid out as one.
    LayParagraphs(m_starts[size_t(first)], ParagraphEnd(last) + delta, fresh, freshStarts);
    const auto freshCount = int32_t(fresh.size());
    std::vector<int32_t> freshTops(fresh.size());
    std::vector<int32_t> freshRows(fresh.size());
    int32_t y = top;
    int32_t rows = firstRow;
    int32_t freshWidth = 0;
    for (size_t i = 0; i < fresh.size(); ++i) {
        freshTops[i] = y;
        freshRows[i] = rows;
        y += fresh[i].Height;
        rows += fresh[i].RowCount;
        freshWidth = std::max(freshWidth, fresh[i].Width);
    }
    const int32_t heightDelta = (y - top) - oldHeight;
    const int32_t rowDelta = (rows - firstRow) - oldRows;
    const auto replace = [first, last](auto& list, auto& with) {
        // With as many new paragraphs as old ones the entries are overwritten in place, which
        // spares moving everything below, the usual case when typing within a line.
        if (int32_t(with.size()) == last - first + 1) {
            std::move(with.begin(), with.end(), list.begin() + first);
        } else {
            list.erase(list.begin() + first, list.begin() + last + 1);
            list.insert(list.begin() + first, std::make_move_iterator(with.begin()),
                        std::make_move_iterator(with.end()));
        }
    };
    replace(m_paragraphs, fresh);
    replace(m_starts, freshStarts);
    replace(m_tops, freshTops);
    replace(m_firstRows, freshRows);
    // Entries from here on are old paragraphs below the edit: their contents stand, and only their
    // starts, tops and first rows shift.
    const auto below = size_t(first + freshCount);
    if (delta != 0)
        for (size_t i = below; i < m_starts.size(); ++i)
            m_starts[i] += delta;
    if (heightDelta != 0)
        for (size_t i = below; i < m_tops.size(); ++i)
            m_tops[i] += heightDelta;
    if (rowDelta != 0)
        for (size_t i = below; i < m_firstRows.size(); ++i)
            m_firstRows[i] += rowDelta;
    m_rowCount += rowDelta;
    // The widest row is looked for again only when it was among the paragraphs laid out anew.
    int32_t width = std::max(widestGone ? 0 : m_size.width(), freshWidth);
    // If the new paragraphs are at least as wide as the old maximum, they set the width and the
    // scan is not needed.
    if (widestGone && freshWidth < m_size.width())
        for (const CParagraphLayout& paragraph : m_paragraphs)
            width = std::max(width, paragraph.Width);
    m_size = QSize(width, m_size.height() + heightDelta);
    // A changed height or paragraph count affects what follows as well, so the site gets -1 in
    // place of the lower edge.
    const bool moved = heightDelta != 0 || freshCount != last - first + 1;
    m_site->InvalidateRows(top, moved ? -1 : y);
}

int32_t CFormattedText::GetParagraphCount()
{
    EnsureLayout();
    return int32_t(m_paragraphs.size());
}

CFormatParagraph CFormattedText::GetParagraph(int32_t index)
{
    EnsureLayout();
    PY_ASSERT(index >= 0 && index < int32_t(m_paragraphs.size()));
    CFormatParagraph paragraph;
    // Shaped comes first so that the copy carries the layout where there is one. The copy shares
    // the QTextLayout with the stored paragraph.
    static_cast<CParagraphLayout&>(paragraph) = Shaped(size_t(index));
    paragraph.Start = m_starts[size_t(index)];
    paragraph.Top = m_tops[size_t(index)];
    paragraph.FirstRow = m_firstRows[size_t(index)];
    return paragraph;
}

// Finds the last paragraph starting at or before the position. With starts 0 and 3, position 2,
// the separator, belongs to paragraph 0 and position 3 to paragraph 1.
int32_t CFormattedText::ParagraphFromPosition(int32_t pos)
{
    EnsureLayout();
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), pos);
    return std::max(int32_t(it - m_starts.begin()) - 1, 0);
}

int32_t CFormattedText::GetRowCount()
{
    EnsureLayout();
    return m_rowCount;
}

// The returned line refers to the paragraph's layout, so it must not be kept across an edit.
// Without a layout the line is invalid, which callers test.
QTextLine CFormattedText::LineOf(size_t index, int32_t line)
{
    const CParagraphLayout& paragraph = Shaped(index);
    return paragraph.Layout ? paragraph.Layout->lineAt(line) : QTextLine();
}

CFormatRow CFormattedText::GetRow(int32_t row)
{
    EnsureLayout();
    PY_ASSERT(row >= 0 && row < m_rowCount);
    const auto index = size_t(std::upper_bound(m_firstRows.begin(), m_firstRows.end(), row) - m_firstRows.begin() - 1);
    // Taken directly and not through Shaped, so going over many rows does not shape plain
    // paragraphs.
    const CParagraphLayout& paragraph = m_paragraphs[index];
    CFormatRow result;
    result.Paragraph = int32_t(index);
    result.Line = row - m_firstRows[index];
    result.ParagraphStart = m_starts[index];
    result.IsParagraphFirst = result.Line == 0;
    result.IsParagraphLast = result.Line == paragraph.RowCount - 1;
    result.Top = m_tops[index] + paragraph.LineTops[size_t(result.Line)];
    // A row not yet shaped is a whole paragraph of one row, measured already.
    const QTextLine line = paragraph.Layout ? paragraph.Layout->lineAt(result.Line) : QTextLine();
    const int32_t end = result.ParagraphStart + int32_t(paragraph.Text.size());
    if (line.isValid()) {
        result.Start = result.ParagraphStart + line.textStart();
        result.End = result.IsParagraphLast ? end : result.Start + line.textLength();
        result.Height = int32_t(std::ceil(line.height()));
        result.Width = std::min(int32_t(std::ceil(line.naturalTextWidth())) + 2, m_widthLimit);
    } else {
        // Paragraphs without a layout, whether plain, empty or over-long, have one row that spans
        // them.
        result.Start = result.ParagraphStart;
        result.End = end;
        result.Height = paragraph.Height;
        result.Width = paragraph.Width;
    }
    return result;
}

int32_t CFormattedText::RowFromPosition(int32_t pos)
{
    if (pos < 0 || pos > GetLength())
        return -1;
    const auto index = size_t(ParagraphFromPosition(pos));
    const CParagraphLayout& paragraph = m_paragraphs[index];
    const int32_t firstRow = m_firstRows[index];
    // No layout means a single row.
    if (!paragraph.Layout)
        return firstRow;
    const int32_t relative = pos - m_starts[index];
    if (relative >= int32_t(paragraph.Text.size()))
        return firstRow + paragraph.RowCount - 1;
    // Searching from the last row gives a position at a wrap to the later row: with rows starting
    // at 0 and 10, position 10 is on the second.
    for (int32_t i = paragraph.RowCount - 1; i > 0; --i)
        if (paragraph.Layout->lineAt(i).textStart() <= relative)
            return firstRow + i;
    return firstRow;
}

// A y above the text gives the first row and one below it the last, so a pointer dragged out of
// the text still finds a row.
int32_t CFormattedText::RowFromY(int32_t y)
{
    EnsureLayout();
    const auto next = size_t(std::upper_bound(m_tops.begin(), m_tops.end(), y) - m_tops.begin());
    if (next == 0)
        return 0;
    const size_t index = next - 1;
    const CParagraphLayout& paragraph = m_paragraphs[index];
    // Below the text: the last row.
    if (y >= m_tops[index] + paragraph.Height)
        return next < m_paragraphs.size() ? m_firstRows[next] : m_rowCount - 1;
    for (int32_t i = paragraph.RowCount - 1; i > 0; --i)
        if (m_tops[index] + paragraph.LineTops[size_t(i)] <= y)
            return m_firstRows[index] + i;
    return m_firstRows[index];
}

// In a plain row three characters at an advance of 480 are 1440 / 64 = 22.5, which rounds to 23.
// An empty or over-long paragraph gives 0.
int32_t CFormattedText::CursorX(int32_t pos)
{
    const int32_t row = RowFromPosition(pos);
    if (row < 0)
        return 0;
    const CFormatRow info = GetRow(row);
    // In a plain row every character takes the same advance (CPlainMetrics): no need to shape it.
    if (!m_paragraphs[size_t(info.Paragraph)].IsShaped)
        return int32_t(std::lround(qreal(pos - info.ParagraphStart) * qreal(m_plain.Advance) / 64));
    const QTextLine line = LineOf(size_t(info.Paragraph), info.Line);
    if (!line.isValid())
        return 0;
    // Qt counts the cursor from the start of the layout's text, so the paragraph's start is
    // subtracted and not the row's.
    return int32_t(std::lround(line.cursorToX(pos - info.ParagraphStart)));
}

int32_t CFormattedText::ClusterWidth(int32_t pos)
{
    const int32_t next = NextStop(pos, false);
    const int32_t row = RowFromPosition(pos);
    // At a row's end or a line break the next stop is on another row, and the difference of the
    // two x values would mean nothing.
    if (next < 0 || row < 0 || IsLineBreak(pos) || pos >= GetRow(row).End)
        return 0;
    // In right-to-left text the next stop lies to the left, hence the absolute value.
    return std::abs(CursorX(next) - CursorX(pos));
}

int32_t CFormattedText::PositionInRow(int32_t row, int32_t x)
{
    const CFormatRow info = GetRow(row);
    const QTextLine line = LineOf(size_t(info.Paragraph), info.Line);
    if (!line.isValid())
        return info.Start;
    // Qt picks the nearer side of the character under x, counted from the paragraph's start.
    const int32_t position = info.ParagraphStart + line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return std::clamp(position, info.Start, info.End);
}

// Finds the next or previous grapheme or word boundary, or -1 at the end of the text in that
// direction. It works on one paragraph, so a word step halts at the paragraph's edge before it
// crosses the separator.
int32_t CFormattedText::StopInParagraph(int32_t pos, bool words, bool next)
{
    const auto index = size_t(ParagraphFromPosition(pos));
    const CParagraphLayout& paragraph = m_paragraphs[index];
    const int32_t length = int32_t(paragraph.Text.size());
    const int32_t relative = pos - m_starts[index];
    // At the paragraph's end the only step forward is over the separator, one character.
    if (next && relative >= length)
        return pos < GetLength() ? pos + 1 : -1;
    if (!next && relative <= 0)
        return pos > 0 ? pos - 1 : -1;
    QTextBoundaryFinder finder(words ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Grapheme, paragraph.Text);
    finder.setPosition(relative);
    qsizetype found = next ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (found < 0)
        found = next ? length : 0;
    return m_starts[index] + int32_t(found);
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
    const auto index = size_t(ParagraphFromPosition(pos));
    const CParagraphLayout& paragraph = m_paragraphs[index];
    const int32_t relative = pos - m_starts[index];
    // Both edges of a paragraph count as stops, so an empty paragraph needs no boundary finder.
    if (relative <= 0 || relative >= int32_t(paragraph.Text.size()))
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, paragraph.Text);
    finder.setPosition(relative);
    return finder.isAtBoundary();
}

// For "ab cd", position 1 gives 0 to 2, position 2 gives the blank from 2 to 3, and position 3
// gives 3 to 5. At the end of the text the range is empty.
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

// Checks the length of each piece the inserted text creates, without changing anything. A head of
// 4, a text of two characters, a separator and one character, and a tail of 5 plus its separator
// make pieces of 6 and 6.
bool CFormattedText::ValidateEdit(int32_t pos, const CUnicodeString& text, int32_t replacedLength)
{
    (void)replacedLength;
    EnsureLayout();
    // The paragraph at pos with its separator; the inserted text joins its head and its tail.
    const int32_t index = ParagraphFromPosition(pos);
    const int32_t begin = m_starts[size_t(index)];
    // The next paragraph's start lies behind the separator, so the range up to it includes that
    // separator.
    const int32_t end = index + 1 < int32_t(m_starts.size()) ? m_starts[size_t(index) + 1] : GetLength();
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

// Returns false with the text, undo stack and layout contents untouched when a paragraph would
// become too long.
bool CFormattedText::InsertText(int32_t pos, const CUnicodeString& text)
{
    PY_ASSERT(pos >= 0 && pos <= GetLength());
    if (!ValidateEdit(pos, text))
        return false;
    const auto length = int32_t(text.size());
    // The event holds the inverse: undoing an insertion deletes the range that the new text takes
    // up.
    m_undoStack.AddEvent(new CTextDeleteEvent(this, pos, pos + length));
    m_text.insert(pos, text);
    Relayout(pos, pos, length);
    // The site is told last, when positions and rows asked for in its handler already describe the
    // new text.
    m_site->OnTextChanged(pos, pos + length, true);
    return true;
}

bool CFormattedText::ReplaceText(int32_t start, int32_t end, const CUnicodeString& text)
{
    PY_ASSERT(start >= 0 && start <= end && end <= GetLength());
    if (!ValidateEdit(start, text, end - start))
        return false;
    const auto length = int32_t(text.size());
    // Must come before the replacement, while GetText still returns the old characters. Its range
    // is that of the new text: putting four characters in place of 2 to 5 records 2 to 6.
    m_undoStack.AddEvent(new CTextReplaceEvent(this, start, start + length, GetText(start, end)));
    m_text.replace(start, end - start, text);
    Relayout(start, end, length);
    m_site->OnTextChanged(start, start + length, true);
    return true;
}

void CFormattedText::DeleteText(int32_t start, int32_t end)
{
    PY_ASSERT(start >= 0 && start <= end && end <= GetLength());
    // The text is copied into the event before it is removed, as it could not be restored
    // afterwards.
    m_undoStack.AddEvent(new CTextInsertEvent(this, start, GetText(start, end)));
    m_text.remove(start, end - start);
    Relayout(start, end, 0);
    // No new text stands at the start, so -1 takes the place of an end position.
    m_site->OnTextChanged(start, -1, false);
}

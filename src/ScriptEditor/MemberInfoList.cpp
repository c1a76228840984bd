/*
 * Offers member names in a popup and puts the chosen one into the editor's text. Open fills, sizes
 * and places the list; from then on keyPressEvent passes typed keys to the editor and keeps
 * m_typedPrefix in step with what stands before the caret. SelectByPrefix turns that prefix into a
 * selection, and Accept replaces the prefix with the selected name. Whatever closes the popup,
 * hideEvent resets the prefix and gives the focus back.
 */
#include "ScriptEditor/MemberInfoList.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Warning.h"
#include "ScriptEditor/Model/MemberCatalogue.h"
#include "ScriptEditor/SourceEditor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

namespace
{
// The marks of a method (a small box) and of a property (a small tag), drawn here.
QIcon MemberIcon(int32_t kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == MemberEntryKind::Method) {
        painter.setBrush(QColor(128, 0, 160));
        painter.setPen(QColor(64, 0, 96));
        painter.drawRect(3, 4, 9, 8);
        painter.drawLine(5, 2, 14, 2);
        painter.drawLine(14, 2, 14, 10);
    } else {
        painter.setBrush(QColor(90, 90, 90));
        painter.setPen(QColor(40, 40, 40));
        const QPoint tag[] = {{2, 8}, {7, 3}, {14, 3}, {14, 13}, {7, 13}};
        painter.drawPolygon(tag, 5);
    }
    return QIcon(pixmap);
}

constexpr int VisibleRows = 9;
} // namespace

CMemberInfoList::CMemberInfoList(CSourceEditor* editor) : QListWidget(editor), m_editor(editor)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setFrameShape(QFrame::Box);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(true);
    setUniformItemSizes(true);
    resize(182, 168);
    connect(this, &QListWidget::itemActivated, this, [this] { Accept(); });
}

void CMemberInfoList::Open(QPoint point, const std::vector<CStringIntPair>& entries, const CUnicodeString& typedPrefix,
                           int lineHeight)
{
    clear();
    for (const CStringIntPair& entry : entries) {
        PY_ASSERT(entry.Int == MemberEntryKind::Property || entry.Int == MemberEntryKind::Method);
        addItem(new QListWidgetItem(MemberIcon(entry.Int), entry.String));
    }
    sortItems(Qt::AscendingOrder);
    setCurrentRow(-1);
    clearSelection();
    scrollToTop();
    // The order matters from here: KeepOnScreen needs the final size from FitToContents, and
    // SelectByPrefix needs the prefix.
    move(point.x() - 25, point.y());
    FitToContents();
    KeepOnScreen(lineHeight);
    m_typedPrefix = typedPrefix;
    show();
    setFocus(Qt::PopupFocusReason);
    SelectByPrefix();
}

void CMemberInfoList::Close()
{
    hide();
}

// The clean-up is here and not in Close because Qt also hides a popup by itself, for instance on a
// press outside it.
void CMemberInfoList::hideEvent(QHideEvent* event)
{
    m_typedPrefix.clear();
    QListWidget::hideEvent(event);
    m_editor->setFocus(Qt::PopupFocusReason);
    m_editor->viewport()->update();
}

// The height covers at most nine rows, but the width is measured over all entries, so that
// scrolling does not reveal a name that is cut off.
void CMemberInfoList::FitToContents()
{
    const int rows = std::min(count(), VisibleRows);
    int height = 0;
    for (int i = 0; i < rows; ++i)
        height += sizeHintForRow(i);
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(item(i)->text()));
    const bool scrolls = count() > VisibleRows;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int frame = 2 * frameWidth();
    const int scrollBar = scrolls ? verticalScrollBar()->sizeHint().width() : 0;
    resize(16 + widest + 12 + scrollBar + frame, height + frame);
}

void CMemberInfoList::KeepOnScreen(int lineHeight)
{
    const QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    QRect frame(pos(), size());
    // The right edge is corrected before the left, so a list wider than the screen keeps its left
    // side visible.
    if (frame.right() > work.right())
        frame.moveLeft(frame.left() - (frame.right() - work.right()));
    if (frame.left() < work.left())
        frame.moveLeft(work.left());
    // The list's top was just below the caret's line, so it goes up by its own height and that
    // line: top 700, height 155 and line height 16 give 529, and the list ends at 684.
    if (frame.bottom() > work.bottom())
        frame.moveTop(frame.top() - frame.height() - lineHeight);
    move(frame.topLeft());
}

// Takes the first match in sorted order, ignoring case. Without a match nothing is selected,
// though the current row may remain, so Accept goes by the selection.
void CMemberInfoList::SelectByPrefix()
{
    clearSelection();
    if (m_typedPrefix.isEmpty())
        return;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text().startsWith(m_typedPrefix, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            item(i)->setSelected(true);
            scrollToItem(item(i));
            return;
        }
    }
}

void CMemberInfoList::Accept()
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty()) {
        try {
            // With "va" typed and "Value" selected, two characters before the caret are replaced.
            // This must come before Close, since hiding clears the prefix.
            m_editor->Model().ReplaceBeforeCaret(selected.first()->text(), int32_t(m_typedPrefix.size()));
        } catch (const CException& e) {
            Warning(e);
        }
    }
    Close();
}

// Letters, digits and the underscore are not among these characters, so they extend the prefix.
bool CMemberInfoList::IsTerminating(QChar c)
{
    static const QString characters = QStringLiteral("\n\r\t ~!#%^&*()-=+\\|/?><{}[];:.,'\"");
    return characters.contains(c);
}

void CMemberInfoList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        // The editor deletes its character first. With an empty prefix that character stood before
        // the typed part, so the list no longer fits the caret and closes.
        m_editor->ProcessKey(event);
        if (m_typedPrefix.isEmpty()) {
            Close();
        } else {
            m_typedPrefix.chop(1);
            SelectByPrefix();
        }
        return;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // With a name chosen the key is used up by accepting it; otherwise the editor gets it as
        // ordinary input.
        const bool chosen = !selectedItems().isEmpty();
        Accept();
        if (!chosen)
            m_editor->ProcessKey(event);
        return;
    }
    case Qt::Key_Escape:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        m_editor->ProcessKey(event);
        Close();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (count() == 0)
            return;
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        const int current = currentRow();
        const bool selected = current >= 0 && item(current)->isSelected();
        // With nothing selected, the first press selects the current row, or row 0, without
        // stepping; only after that do the arrows move.
        const int target = selected ? std::clamp(current + step, 0, count() - 1) : std::max(current, 0);
        setCurrentRow(target);
        item(target)->setSelected(true);
        scrollToItem(item(target));
        return;
    }
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty() || text[0].category() == QChar::Other_Control ||
        (text == u" " && (event->modifiers() & Qt::ControlModifier)) || m_editor->Model().IsReadOnly())
        return;
    if (IsTerminating(text[0])) {
        // The name goes in before the character that ended it: "va" and a dot become "Value.".
        Accept();
        m_editor->ProcessKey(event);
        return;
    }
    // The text and the prefix must grow together, since Accept replaces as many characters as the
    // prefix has.
    m_editor->ProcessKey(event);
    m_typedPrefix += text;
    SelectByPrefix();
}

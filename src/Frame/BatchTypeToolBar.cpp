/*
 * Builds the toolbar band with the batch-type list, an edit button and the window's filter
 * command, and fills the list from the workspace. The constructor creates the widgets and places
 * them through SetSingleRow, which can later be called again to change the arrangement.
 * FillBatchTypes can run at any time afterwards and rebuilds the list from scratch. Key events of
 * the open list pass through eventFilter first.
 */
#include "Frame/BatchTypeToolBar.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/Workspace.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace
{
constexpr int ExtraDropDownWidth = 7;

// Draws a funnel for the filter or a pencil for editing, in the 24-pixel square that the bar uses
// as its icon size.
QIcon DrawButton(bool filter)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    if (filter) {
        p.setBrush(QColor(0x60, 0x90, 0xD0));
        p.drawPolygon(QPolygonF(
            {QPointF(4, 5), QPointF(20, 5), QPointF(14, 12), QPointF(14, 19), QPointF(10, 21), QPointF(10, 12)}));
    } else {
        p.setBrush(QColor(0xF0, 0xD0, 0x60));
        p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(6, 14), QPointF(16, 4), QPointF(20, 8), QPointF(10, 18)}));
    }
    return QIcon(pixmap);
}
} // namespace

CBatchTypeToolBar::CBatchTypeToolBar(QAction& filterCommand, QWidget* parent)
    : QToolBar(parent), m_label(new QLabel(Messages::Text(u"MSG_PY_BATCH_TYPE_TOOLBAR_TITLE"_s))),
      m_list(new QComboBox), m_filter(&filterCommand)
{
    setIconSize(QSize(24, 24));
    QFont labelFont = m_label->font();
    labelFont.setPixelSize(14);
    m_label->setFont(labelFont);
    QFont listFont = m_list->font();
    listFont.setPixelSize(15);
    listFont.setBold(true);
    m_list->setFont(listFont);
    m_list->setFixedWidth(300);
    m_list->view()->installEventFilter(this);
    // The label and the list share a cell of the bar, side by side or one above the other.
    auto* cell = new QWidget;
    m_cellLayout = new QGridLayout(cell);
    m_cellLayout->setContentsMargins(2, 0, 2, 0);
    m_cellLayout->setSpacing(2);
    addWidget(cell);
    // Needs m_cellLayout; placing the label and the list in it also gives both their parent
    // widget.
    SetSingleRow(false);
    m_edit = addAction(DrawButton(false), QString());
    // The action belongs to the caller, so the icon and the check state appear wherever else it is
    // shown.
    m_filter->setIcon(DrawButton(true));
    m_filter->setCheckable(true);
    addAction(m_filter);
}

void CBatchTypeToolBar::FillBatchTypes(const CWorkspace& workspace)
{
    std::vector<const CBatchType*> types;
    for (const CBatchType* type : workspace.BatchTypes.Types)
        types.push_back(type);
    // Names that differ only in case keep the workspace's order.
    std::stable_sort(types.begin(), types.end(), [](const CBatchType* a, const CBatchType* b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    // Clearing and refilling can emit currentIndexChanged, whereas activated comes only from the
    // user's choice.
    m_list->clear();
    int selected = -1;
    int widest = 0;
    for (size_t position = 0; position < types.size(); ++position) {
        const CBatchType* type = types[position];
        const QString text =
            position == 0 && type->UID.isEmpty() ? Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s) : type->Name;
        // The identifier travels as item data, so a choice can be resolved without relying on its
        // position.
        m_list->addItem(text, type->UID);
        widest = std::max(widest, m_list->fontMetrics().horizontalAdvance(text));
        if (selected == -1 && type->UID == workspace.GetCurrentBatchTypeUID())
            selected = static_cast<int>(position);
    }
    // The popup may be wider than the 300-pixel box: a 16-pixel scroll bar and a 400-pixel text
    // give 423.
    m_list->view()->setMinimumWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + widest + ExtraDropDownWidth);
    m_list->setCurrentIndex(selected);
}

void CBatchTypeToolBar::SetSingleRow(bool singleRow)
{
    // Both leave the grid first, so neither keeps its old cell; on the first call there is nothing
    // to remove.
    m_cellLayout->removeWidget(m_label);
    m_cellLayout->removeWidget(m_list);
    m_cellLayout->addWidget(m_label, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_cellLayout->addWidget(m_list, singleRow ? 0 : 1, singleRow ? 1 : 0);
    m_singleRow = singleRow;
    updateGeometry();
}

bool CBatchTypeToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // While the list is open its keys stay in it: no shortcut of the window fires.
    if (watched == m_list->view() && event->type() == QEvent::ShortcutOverride) {
        // Acceptance makes Qt deliver the key as an ordinary key press, which then reaches the
        // list.
        event->accept();
        return true;
    }
    return QToolBar::eventFilter(watched, event);
}

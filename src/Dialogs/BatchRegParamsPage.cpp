#include "Dialogs/BatchRegParamsPage.h"

#include "Dialogs/ListCommandKeys.h"
#include "Dialogs/RegistrationParamDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/RegistrationParamEdits.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
constexpr int kIndexRole = Qt::UserRole;
} // namespace

CBatchRegParamsPage::CBatchRegParamsPage(CRegistrationParams& record, CUnicodeString& namingTemplate, bool documents,
                                         QWidget* parent, TParamDialog paramDialog, TConfirm confirm)
    : CPropertyPage(Messages::Text(documents ? u"MSG_PY_WIZ_BATCH_TYPE_DOC_REG_PARAMS_PAGE"_s
                                             : u"MSG_PY_WIZ_BATCH_TYPE_REG_PARAMS_PAGE"_s),
                    parent),
      m_record(record), m_template(namingTemplate), m_params(record), m_paramDialog(std::move(paramDialog)),
      m_confirm(std::move(confirm)), m_list(new QTreeWidget(this)), m_comment(new QLineEdit(this)),
      m_edit(new QPushButton(tr("Edit…"), this)), m_delete(new QPushButton(tr("Delete"), this))
{
    if (!m_paramDialog) {
        m_paramDialog = [](QWidget* parent, CRegistrationParams& list, int32_t index) {
            CRegistrationParamDlg dialog(parent, list, index);
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!m_confirm) {
        m_confirm = [this](const CUnicodeString& text) {
            return QMessageBox::question(this, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        };
    }
    auto* add = new QPushButton(tr("Add…"), this);
    SetControlId(m_list, ListId);
    SetControlId(m_comment, CommentId);
    SetControlId(add, AddId);
    SetControlId(m_edit, EditId);
    SetControlId(m_delete, DeleteId);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Name"), tr("Value")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(m_edit);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(new QLabel(tr("Comment:"), this));
    layout->addWidget(m_comment);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    // The button leaves the focus in the comment, whose text it then deletes in.
    m_delete->setFocusPolicy(Qt::NoFocus);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    AddListCommandKeys(this, [this] { OnDelete(); }, [this] { OnSelectAll(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        CommitComment();
        const std::vector<int32_t> selected = SelectedIndexes();
        m_commentOf = selected.size() == 1 ? selected[0] : -1;
        m_comment->setText(m_commentOf >= 0 ? m_params[m_commentOf].Comment : CUnicodeString());
        UpdateControls();
    });
    Fill(-1);
}

void CBatchRegParamsPage::Fill(int32_t selected)
{
    CommitComment();
    m_commentOf = -1;
    m_list->clear();
    for (int32_t i = 0; i < m_params.GetSize(); ++i) {
        auto* row = new QTreeWidgetItem(m_list, {m_params[i].Name, m_params[i].Value});
        row->setData(0, kIndexRole, i);
        if (i == selected) {
            row->setSelected(true);
            m_list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
    }
    UpdateControls();
}

void CBatchRegParamsPage::Reload()
{
    m_params = m_record;
    m_commentOf = -1;
    Fill(-1);
}

void CBatchRegParamsPage::CommitComment()
{
    if (m_commentOf >= 0 && m_commentOf < m_params.GetSize())
        m_params[m_commentOf].Comment = m_comment->text();
}

std::vector<int32_t> CBatchRegParamsPage::SelectedIndexes() const
{
    std::vector<int32_t> indexes;
    for (const QTreeWidgetItem* row : m_list->selectedItems())
        indexes.push_back(row->data(0, kIndexRole).toInt());
    return indexes;
}

void CBatchRegParamsPage::OnAdd()
{
    CommitComment();
    const std::vector<int32_t> selected = SelectedIndexes();
    const int32_t index = selected.empty() ? m_params.GetSize() : *std::max_element(selected.begin(), selected.end()) + 1;
    m_params.InsertAt(CRegistrationParam(), index);
    if (!m_paramDialog(this, m_params, index)) {
        m_params.DeleteAt(index);
        return;
    }
    ShiftRegParamTagsForInsert(m_template, index, m_params.GetSize());
    m_commentOf = -1;
    Fill(index);
}

void CBatchRegParamsPage::OnEdit()
{
    const std::vector<int32_t> selected = SelectedIndexes();
    PY_ASSERT(selected.size() == 1);
    CommitComment();
    if (m_paramDialog(this, m_params, selected[0])) {
        m_commentOf = -1;
        Fill(selected[0]);
    }
}

void CBatchRegParamsPage::OnDelete()
{
    if (m_comment->hasFocus()) {
        m_comment->del();
        return;
    }
    const std::vector<int32_t> selected = SelectedIndexes();
    if (selected.empty())
        return;
    CommitComment();
    if (!m_confirm(Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)))
        return;
    m_commentOf = -1;
    DeleteRegParams(m_params, m_template, selected);
    Fill(-1);
}

void CBatchRegParamsPage::OnSelectAll()
{
    if (m_comment->hasFocus()) {
        m_comment->selectAll();
        return;
    }
    m_list->selectAll();
    m_list->setFocus();
}

void CBatchRegParamsPage::DoDataExchange(CDataExchange& exchange)
{
    if (exchange.GetStatus() != CDataExchange::SaveControls)
        return;
    CommitComment();
    m_record = m_params;
}

void CBatchRegParamsPage::UpdateControls()
{
    const auto selected = m_list->selectedItems().size();
    m_comment->setEnabled(selected == 1);
    m_edit->setEnabled(selected == 1);
    m_delete->setEnabled(selected > 0);
}

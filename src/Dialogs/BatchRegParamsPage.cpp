/*
 * Edits a copy of the caller's parameter list, so that the record changes only on the save
 * exchange. Each command that changes parameters first pulls the list control's state into that
 * copy with TakeListParams, works on the copy, and pushes it back with GiveListParams. The naming
 * template is not copied: adding and deleting adjust its tags in the caller's string at once, in
 * step with the parameter positions.
 */
#include "Dialogs/BatchRegParamsPage.h"

#include "Dialogs/ListCommandKeys.h"
#include "Dialogs/RegistrationParamDlg.h"
#include "Dialogs/RegistrationParamsEditCtrl.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/RegistrationParamEdits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

CBatchRegParamsPage::CBatchRegParamsPage(CRegistrationParams& record, CUnicodeString& namingTemplate, bool documents,
                                         QWidget* parent, TParamDialog paramDialog, TConfirm confirm)
    : CPropertyPage(Messages::Text(documents ? u"MSG_PY_WIZ_BATCH_TYPE_DOC_REG_PARAMS_PAGE"_s
                                             : u"MSG_PY_WIZ_BATCH_TYPE_REG_PARAMS_PAGE"_s),
                    parent),
      m_record(record), m_template(namingTemplate), m_params(record), m_paramDialog(std::move(paramDialog)),
      m_confirm(std::move(confirm)), m_comment(new QPlainTextEdit(this)),
      m_list(new CRegistrationParamsEditCtrl(m_comment, this)), m_edit(new QPushButton(tr("Edit…"), this)),
      m_delete(new QPushButton(tr("Delete"), this))
{
    // An empty std::function throws when called, so the defaults fill in whichever of the two the
    // caller left out.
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
    // By default Tab would be typed into the comment as a character instead of moving on to the
    // next control.
    m_comment->setTabChangesFocus(true);
    // Three lines of comment.
    m_comment->setFixedHeight(m_comment->fontMetrics().lineSpacing() * 3 + 2 * m_comment->frameWidth() +
                              int(2 * m_comment->document()->documentMargin()));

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
    // The button leaves the focus in the value editor or the comment, whose text it then deletes in.
    m_delete->setFocusPolicy(Qt::NoFocus);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    AddListCommandKeys(
        this, [this] { OnDelete(); }, [this] { OnSelectAll(); });
    // A double click inside an open value editor or values list belongs to that editor. The count
    // is checked because OnEdit asserts exactly one selected parameter.
    connect(m_list, &QTableWidget::doubleClicked, this, [this] {
        if (!m_list->GetInPlaceEdit() && !m_list->GetValuesList() && m_list->GetSelectedParams().size() == 1)
            OnEdit();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateControls(); });
    m_list->SetParams(m_params);
    // Sets the buttons even if filling the list raised no selection change.
    UpdateControls();
}

void CBatchRegParamsPage::TakeListParams()
{
    // The open edit is ended and the linked comment synchronised before the copy is taken; in the
    // other order the copy would lack what these two steps bring in.
    m_list->EndEdit(false);
    m_list->SyncLinkedEdit();
    m_params = m_list->GetParams();
}

void CBatchRegParamsPage::GiveListParams(int32_t selected)
{
    m_list->SetParams(m_params);
    // A negative index, as Reload and OnDelete pass, leaves the selecting out.
    if (selected >= 0)
        m_list->SelectParam(selected);
    UpdateControls();
}

void CBatchRegParamsPage::Reload()
{
    // Overwrites the working copy without taking the list's state first, so edits not yet saved to
    // the record are dropped.
    m_params = m_record;
    GiveListParams(-1);
}

void CBatchRegParamsPage::OnAdd()
{
    TakeListParams();
    const std::vector<int32_t> selected = m_list->GetSelectedParams();
    // The new parameter goes behind the last selected one, or to the end. With five parameters, a
    // selection of 1 and 3 gives index 4, and no selection gives 5.
    const int32_t index =
        selected.empty() ? m_params.GetSize() : *std::max_element(selected.begin(), selected.end()) + 1;
    // The dialog works on an entry of the list by index, so a blank one must exist before it
    // opens. Cancel takes it out again; the list control was never given it and needs no refresh.
    m_params.InsertAt(CRegistrationParam(), index);
    if (!m_paramDialog(this, m_params, index)) {
        m_params.DeleteAt(index);
        return;
    }
    GiveListParams(index);
    // Only now is it certain that the parameter stays. The size already counts it: inserting at 1
    // into three parameters passes 4, and the old 1 and 2 now stand at 2 and 3.
    ShiftRegParamTagsForInsert(m_template, index, m_params.GetSize());
}

void CBatchRegParamsPage::OnEdit()
{
    const std::vector<int32_t> selected = m_list->GetSelectedParams();
    PY_ASSERT(selected.size() == 1);
    TakeListParams();
    // After Cancel the list control keeps its own state, and the next TakeListParams overwrites
    // the working copy from it.
    if (m_paramDialog(this, m_params, selected[0]))
        GiveListParams(selected[0]);
}

void CBatchRegParamsPage::OnDelete()
{
    // The open list of allowed values keeps its keys.
    if (m_list->GetValuesList())
        return;
    if (QLineEdit* value = m_list->GetInPlaceEdit()) {
        value->del();
        return;
    }
    if (m_comment->hasFocus()) {
        // textCursor returns a copy of the cursor, but deleting through it still changes the
        // edit's document.
        m_comment->textCursor().deleteChar();
        return;
    }
    const std::vector<int32_t> selected = m_list->GetSelectedParams();
    if (selected.empty())
        return;
    TakeListParams();
    if (!m_confirm(Messages::Text(u"MSG_PY_DELETE_SELECTED_ITEMS_PROMPT"_s)))
        return;
    // Parameters and template are changed in one call, with the positions read before the
    // question, so that the tags keep matching the parameters.
    DeleteRegParams(m_params, m_template, selected);
    GiveListParams(-1);
}

void CBatchRegParamsPage::OnSelectAll()
{
    if (m_list->GetValuesList())
        return;
    if (QLineEdit* value = m_list->GetInPlaceEdit()) {
        value->selectAll();
        return;
    }
    if (m_comment->hasFocus()) {
        m_comment->selectAll();
        return;
    }
    m_list->selectAll();
    m_list->setFocus();
}

void CBatchRegParamsPage::DoDataExchange(CDataExchange& exchange)
{
    // Loading and validating need nothing here: the constructor and Reload fill the list.
    if (exchange.GetStatus() != CDataExchange::SaveControls)
        return;
    TakeListParams();
    m_record = m_params;
}

void CBatchRegParamsPage::UpdateControls()
{
    const size_t selected = m_list->selectionModel()->selectedRows().size();
    // The comment box and the dialog serve a single parameter, while deleting takes any number
    // above zero.
    m_comment->setEnabled(selected == 1);
    m_edit->setEnabled(selected == 1);
    m_delete->setEnabled(selected > 0);
}

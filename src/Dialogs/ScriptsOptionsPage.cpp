#include "Dialogs/ScriptsOptionsPage.h"

#include "Platform/Objects/Messages.h"
#include "Workspace/BatchType.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CScriptsOptionsPage::CScriptsOptionsPage(CBatchType& type, QWidget* parent, CScriptListCtrl::TNewScript newScript,
                                         CScriptListCtrl::TConfirm confirm)
    : CPropertyPage(Messages::Text(u"MSG_PY_SCRIPTS_PAGE_TITLE"_s), parent),
      m_list(new CScriptListCtrl(type.Scripts, type.ScriptToolbar, this, std::move(newScript), std::move(confirm))),
      m_delete(new QPushButton(tr("Delete"), this))
{
    auto* add = new QPushButton(tr("New…"), this);
    auto* edit = new QPushButton(tr("Edit…"), this);
    auto* customize = new QPushButton(tr("Toolbar…"), this);
    SetControlId(m_list, ListId);
    SetControlId(add, NewId);
    SetControlId(edit, EditId);
    SetControlId(m_delete, DeleteId);
    SetControlId(customize, CustomizeId);
    edit->setEnabled(false);
    edit->setToolTip(Messages::Text(u"MSG_PY_SCRIPT_EDITOR_MISSING"_s));
    customize->setEnabled(false);
    customize->setToolTip(Messages::Text(u"MSG_PY_TOOLBAR_DIALOG_MISSING"_s));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, edit, m_delete, customize})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { m_list->AddScript(); UpdateControls(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { m_list->DeleteScripts(); UpdateControls(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
}

void CScriptsOptionsPage::UpdateControls()
{
    m_delete->setEnabled(!m_list->selectedItems().isEmpty());
}

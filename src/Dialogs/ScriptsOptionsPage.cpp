/*
 * The page of a batch type's scripts: a script list with buttons to add, edit and delete, and one
 * to customize the toolbar. The list works directly on the type's scripts and toolbar, whereas the
 * toolbar bitmap is edited as a copy under an id that the page allocates. Saving swaps that id
 * with the type's, and the destructor frees whichever one the page then holds. Delete and
 * select-all act on an open name editor first and on the rows otherwise.
 */
#include "Dialogs/ScriptsOptionsPage.h"

#include "Dialogs/CustomizeScriptToolbarDlg.h"
#include "Dialogs/ListCommandKeys.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CScriptsOptionsPage::CScriptsOptionsPage(CBatchType& type, IBatchTypesHost& host, QWidget* parent,
                                         CScriptListCtrl::TNewScript newScript, CScriptListCtrl::TConfirm confirm)
    : CPropertyPage(Messages::Text(u"MSG_PY_SCRIPTS_PAGE_TITLE"_s), parent), m_type(type), m_host(host),
      m_bitmapId(host.AllocateToolbarBitmapID()), m_customize(new QPushButton(tr("Toolbar…"), this)),
      m_edit(new QPushButton(tr("Edit…"), this)),
      m_list(new CScriptListCtrl(type.Scripts, type.ScriptToolbar, this, std::move(newScript), std::move(confirm))),
      m_delete(new QPushButton(tr("Delete"), this))
{
    const CUnicodeString bitmap = GetScriptToolbarBitmapPath(type.ScriptToolbar.BitmapID);
    // Starts the page's bitmap as a copy of the type's, so drawing on it leaves the type's own
    // file alone until saving. With id -1 or no file there is nothing to copy.
    if (type.ScriptToolbar.BitmapID != -1 && FileSystem::Exists(bitmap))
        CopyFileKeepWritable(GetScriptToolbarBitmapPath(m_bitmapId), bitmap);
    auto* add = new QPushButton(tr("New…"), this);
    QPushButton* edit = m_edit;
    QPushButton* customize = m_customize;
    SetControlId(m_list, ListId);
    SetControlId(add, NewId);
    SetControlId(edit, EditId);
    SetControlId(m_delete, DeleteId);
    SetControlId(customize, CustomizeId);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, edit, m_delete, customize})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] {
        m_list->AddScript();
        // Adding may have created the first script, which also enables the toolbar button.
        UpdateControls();
    });
    // The button leaves the focus where it is, so an open name editor stays open for it.
    m_delete->setFocusPolicy(Qt::NoFocus);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    AddListCommandKeys(
        this, [this] { OnDelete(); }, [this] { OnSelectAll(); });
    connect(edit, &QPushButton::clicked, this, [this] { m_list->EditScript(); });
    connect(customize, &QPushButton::clicked, this, [this] { OnCustomizeToolbar(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
}

CScriptsOptionsPage::~CScriptsOptionsPage()
{
    // An exception leaving a destructor would end the program, so a failure to free the bitmap is
    // only shown as a warning.
    try {
        // If the page allocated id 12 and the type had 7, saving leaves 12 with the type and frees
        // 7 here; without saving, 12 is freed and the type keeps 7.
        m_host.FreeToolbarBitmapID(m_bitmapId);
    } catch (const CException& failure) {
        Warning(failure);
    }
}

void CScriptsOptionsPage::OnCustomizeToolbar()
{
    QStringList names;
    for (int32_t i = 1; i < m_type.Scripts.GetSize(); ++i)
        names << m_type.Scripts[i].Name;
    // The dialog gets the page's bitmap id but the type's own button collection.
    CCustomizeScriptToolbarDlg dialog(this, m_type.ScriptToolbar.Buttons, m_bitmapId, names, m_host);
    dialog.exec();
}

void CScriptsOptionsPage::OnDelete()
{
    // While a name is being edited, the command deletes text in the editor, as the Delete key
    // would, and no script is touched.
    if (QLineEdit* name = m_list->GetNameEditor()) {
        name->del();
        return;
    }
    if (m_list->selectedItems().isEmpty())
        return;
    m_list->DeleteScripts();
    UpdateControls();
}

void CScriptsOptionsPage::OnSelectAll()
{
    if (QLineEdit* name = m_list->GetNameEditor())
        name->selectAll();
    else
        m_list->SelectAllListItems();
}

void CScriptsOptionsPage::DoDataExchange(CDataExchange& exchange)
{
    // The type takes the page's bitmap; its former one goes with the page.
    if (exchange.GetStatus() == CDataExchange::SaveControls)
        std::swap(m_bitmapId, m_type.ScriptToolbar.BitmapID);
}

void CScriptsOptionsPage::UpdateControls()
{
    m_delete->setEnabled(!m_list->selectedItems().isEmpty());
    m_edit->setEnabled(m_list->selectedItems().size() == 1);
    // More than one entry is required because the first is not a named script and has no row in
    // the list.
    m_customize->setEnabled(m_type.Scripts.GetSize() > 1);
}

/*
 * Runs the scripts of the current batch type from a chooser or from toolbar buttons, lets the
 * operator arrange those buttons, and explains in the status bar why something waits for a script.
 * Script 0 is the global module: it is handed along with every run but never offered, so positions
 * in the chooser's list are one lower than script indexes. Both ways of starting a script end in
 * RunScriptOnSelection, which looks up the batch type again by its UID.
 */
#include "Frame/MainFrame.h"

#include "Dialogs/BatchTypePasswordDlg.h"
#include "Dialogs/CustomizeScriptToolbarDlg.h"
#include "Dialogs/SelectScriptDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Services/Settings/AppSettings.h"
#include "Shell/ScriptCommandRules.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"
#include "Workspace/BatchTypes/BatchTypes.h"
#include "Workspace/Workspace.h"

#include <QComboBox>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

using namespace Qt::StringLiterals;

void CMainFrame::RegisterScriptCommands(CCommandRegistry& c)
{
    using namespace Command;
    c.SetHandler(
        RunScript, [this] { OnRunScript(); }, CommandRules::RunsScripts);
    for (int32_t id = FirstScriptButton; id <= LastScriptButton; ++id)
        c.SetHandler(
            id, [this, id] { OnScriptButton(id); }, CommandRules::RunsScripts);
    c.SetHandler(CustomizeScriptToolbar, [this] { OnCustomizeScriptToolbar(); });
}

void CMainFrame::OnRunScript()
{
    const CBatchType* type = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    // There must be at least one script besides the global module, or the chooser would have
    // nothing to list.
    PY_ASSERT(type && type->Scripts.GetSize() > 1);
    CArray<CUnicodeString> names;
    for (int32_t i = 1; i < type->Scripts.GetSize(); ++i)
        names.Add(type->Scripts[i].Name);
    // Subtracting one turns a script index into a row, and adding one below turns it back. Script
    // 3 stands in row 2, and choosing row 2 runs script 3.
    CSelectScriptDlg dialog(this, names, PreselectScript(type->Scripts, GetAppSettings().LastScript) - 1);
    if (RunDialog(dialog) != QDialog::Accepted || dialog.GetSelectedIndex() < 0)
        return;
    GetAppSettings().LastScript = names[dialog.GetSelectedIndex()];
    repaint();
    RunScriptOnSelection(dialog.GetSelectedIndex() + 1);
}

void CMainFrame::OnScriptButton(int32_t command)
{
    const CBatchType* type = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    PY_ASSERT(type);
    PY_ASSERT(command >= Command::FirstScriptButton);
    const int32_t index = FindScriptOfButton(*type, command);
    // Nothing starts for 0, the global module, or for a negative index.
    if (index > 0)
        RunScriptOnSelection(index);
}

void CMainFrame::OnCustomizeScriptToolbar()
{
    // Locked batch types can still be customized, but only once the password has been accepted.
    if (GetApplicationShell().AreBatchTypesLocked() && !AskBatchTypesPassword(this, *m_workspace))
        return;
    CBatchType* type = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    PY_ASSERT(type);
    QStringList names;
    for (int32_t i = 1; i < type->Scripts.GetSize(); ++i)
        names << type->Scripts[i].Name;
    CScriptToolbar& toolbar = type->ScriptToolbar;
    // This copy is needed after the dialog to tell added buttons from those already there. If
    // scripts 1 and 2 had buttons and now 1, 2 and 4 have, script 4 makes the toolbar show; a new
    // separator alone does not.
    const CScriptToolbar before = toolbar;
    CCustomizeScriptToolbarDlg dialog(this, toolbar.Buttons, toolbar.BitmapID, names, *m_workspace,
                                      [this](CSelectScriptDlg& chooser) { return RunDialog(chooser); });
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    type->Modified = true;
    RebuildScriptToolBar();
    // A button just added is there to be used: the toolbar shows.
    if (std::any_of(toolbar.Buttons.begin(), toolbar.Buttons.end(), [&before](const CScriptToolbarButton& button) {
            return button.Script != ScriptToolbarSeparator && before.IndexOfScript(button.Script) < 0;
        }))
        m_viewToolBars[3]->show();
    // The unsorted batch type lives in the workspace file, the others in the batch-types file.
    if (type == m_workspace->BatchTypes.Types[0])
        m_workspace->Save();
    else
        m_workspace->BatchTypes.Save({}, nullptr, {}, false);
}

void CMainFrame::RunScriptOnSelection(int32_t scriptIndex)
{
    const CBatchType* type = m_workspace->BatchTypes.FindByUID(m_workspace->GetCurrentBatchTypeUID());
    PY_ASSERT(type && scriptIndex > 0 && scriptIndex < type->Scripts.GetSize());
    // Copies: the script may change the batch types while it runs.
    const CBatchTypeScript script = type->Scripts[scriptIndex];
    const CBatchTypeScript globalModule = type->Scripts[0];
    CWorkspaceItemArray selection;
    m_workspace->GetSelection(selection);
    CUnicodeString message;
    m_workspace->RunScript(script, globalModule, 0, {}, selection, false, message);
}

void CMainFrame::SayWhyChangesWait()
{
    if (m_workspace && !m_workspace->GetScriptObjects().IsEmpty())
        statusBar()->showMessage(Messages::Text(u"MSG_PY_WAIT_FOR_SCRIPT"_s));
}

void CMainFrame::SayValueIsKept()
{
    if (m_workspace && !m_workspace->GetScriptObjects().IsEmpty())
        statusBar()->showMessage(Messages::Text(u"MSG_PY_VALUE_KEPT_FOR_SCRIPT"_s));
}

void CMainFrame::ForgetScriptWait()
{
    // Only the two messages about waiting for a script are removed, and only when no script
    // objects are left. Any other text in the status bar stays.
    const QString said = statusBar()->currentMessage();
    if (m_workspace->GetScriptObjects().IsEmpty() && (said == Messages::Text(u"MSG_PY_WAIT_FOR_SCRIPT"_s) ||
                                                      said == Messages::Text(u"MSG_PY_VALUE_KEPT_FOR_SCRIPT"_s)))
        statusBar()->clearMessage();
}

void CMainFrame::OnBatchTypeChosen(int index)
{
    const CUnicodeString uid = m_batchTypeList->itemData(index).toString();
    // Choosing the current type again changes nothing. Otherwise the workspace switches first,
    // because the toolbar is rebuilt for the type that is then current.
    if (uid == m_workspace->GetCurrentBatchTypeUID())
        return;
    m_workspace->OnBatchTypeChanged(uid);
    RebuildScriptToolBar();
}

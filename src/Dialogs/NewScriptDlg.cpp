/*
 * Asks for the name and event of a new script on a single page shown as a dialog. The dialog
 * passes the page references to the caller's name and event, so the page's data exchange works
 * directly on the caller's variables, which must outlive the dialog. The existing scripts are read
 * just to judge the typed name.
 */
#include "Dialogs/NewScriptDlg.h"

#include "Dialogs/ScriptListCtrl.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/ScriptListEdits.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace
{
class CNewScriptPage : public CPropertyPage
{
public:
    CNewScriptPage(const CBatchTypeScripts& scripts, CUnicodeString& name, int32_t& event)
        : CPropertyPage(Messages::Text(u"MSG_PY_NEW_SCRIPT_TITLE"_s)), m_scripts(scripts), m_name(name), m_event(event),
          m_edit(new QLineEdit(this)), m_events(new QComboBox(this))
    {
        SetControlId(m_edit, CNewScriptDlg::NameId);
        SetControlId(m_events, CNewScriptDlg::EventId);
        // The event value is stored as the item's data, and that is what the exchange matches. The
        // loop relies on the ScriptEvent values from None to OnBatchExported being contiguous.
        for (int32_t e = ScriptEvent::None; e <= ScriptEvent::OnBatchExported; ++e)
            m_events->addItem(CScriptListCtrl::GetEventCaption(e), e);
        auto* layout = new QFormLayout(this);
        layout->addRow(Messages::Text(u"MSG_PY_COL_NAME"_s), m_edit);
        layout->addRow(Messages::Text(u"MSG_PY_COL_EVENT"_s), m_events);
    }

    void DoDataExchange(CDataExchange& exchange) override
    {
        exchange.Text(CNewScriptDlg::NameId, m_name);
        // The name is judged from the edit's current text while validating, so a refusal points at
        // the name control.
        if (exchange.GetStatus() == CDataExchange::ValidateControls &&
            !IsAcceptableScriptName(m_scripts, m_edit->text()))
            exchange.Fail(u"MSG_PY_NAME_IS_BAD"_s, {}, CNewScriptDlg::NameId);
        exchange.ItemValue(CNewScriptDlg::EventId, m_event);
    }

private:
    const CBatchTypeScripts& m_scripts;
    CUnicodeString& m_name;
    int32_t& m_event;
    QLineEdit* m_edit;
    QComboBox* m_events;
};
} // namespace

CNewScriptDlg::CNewScriptDlg(QWidget* parent, const CBatchTypeScripts& scripts, CUnicodeString& name, int32_t& event)
    : CPageDialog(new CNewScriptPage(scripts, name, event), parent)
{
}

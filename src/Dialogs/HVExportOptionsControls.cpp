/*
 * Edits the server and workflow of an export, asking the server itself for the workflows it
 * offers. LoadData fills the controls directly from the record and lists the workflows at once if
 * a server is stored; later the button repeats the listing for the server typed in. m_listedServer
 * ties the two values together: it holds the loaded server or the last one listed to the end, and
 * it is what SaveData stores. The controls must exist before LoadData runs, since it writes into
 * them.
 */
#include "Dialogs/HVExportOptionsControls.h"

#include "Export/HalvernClientLoader.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Services/Options/ExportOptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace
{
// Handed to CheckHalvern to turn the client's error text into an exception. The code is the
// general COM failure E_FAIL; the cast is needed because the value does not fit a signed 32-bit
// literal.
CComException MakeClientFailure(const CUnicodeString& text)
{
    constexpr int32_t Failed = int32_t(0x80004005);
    return CComException(Failed, text);
}
} // namespace

CHVExportOptionsControls::CHVExportOptionsControls(CHVExportOptions* record, const CUnicodeString& clientFolder)
    : CDestinationOptionsControls(false), m_record(record), m_clientFolder(clientFolder)
{
    PY_ASSERT(record);
}

void CHVExportOptionsControls::CreateControls(QWidget*, QWidget* area)
{
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_serverEdit = new QLineEdit(area);
    m_listButton = new QPushButton(Messages::Format(u"MSG_PY_HV_EXPORT_LIST_WORKFLOWS"_s, {}), area);
    m_workflowList = new QComboBox(area);
    SetControlId(m_serverEdit, HVExportControlId::Server);
    SetControlId(m_listButton, HVExportControlId::ListWorkflows);
    SetControlId(m_workflowList, HVExportControlId::Workflow);
    layout->addRow(Messages::Format(u"MSG_PY_HV_EXPORT_SERVER_LABEL"_s, {}), m_serverEdit);
    layout->addRow(QString(), m_listButton);
    layout->addRow(Messages::Format(u"MSG_PY_HV_EXPORT_WORKFLOW_LABEL"_s, {}), m_workflowList);
    AddShowBeforeExport(layout, area);
    // Workflows belong to the server they were listed from, so typing another name empties the
    // list. textEdited fires for typing but not for setText, so LoadData does not trigger this.
    connect(m_serverEdit, &QLineEdit::textEdited, this, [this] {
        m_workflowList->clear();
        DoUpdateUI();
    });
    connect(m_listButton, &QPushButton::clicked, this, [this] { ListWorkflows(); });
}

void CHVExportOptionsControls::ListWorkflows()
{
    m_workflowList->clear();
    try {
        // Declared before the workflow list, so the client is destroyed after it.
        const THalvernPtr<IHalvernClient> client = CreateHalvernClient(m_clientFolder);
        const CUnicodeString server = m_serverEdit->text();
        CheckHalvern(client->SetServerLocation(server.toUtf8().constData()), client.get(), MakeClientFailure);
        // The call fills a raw pointer, which is put under an owner once the result has been
        // checked.
        IHalvernWorkflowList* listed = nullptr;
        CheckHalvern(client->GetWorkflows(&listed), client.get(), MakeClientFailure);
        const THalvernPtr<IHalvernWorkflowList> workflows(listed);
        PY_ASSERT(workflows);
        int32_t count = 0;
        CheckHalvern(workflows->GetCount(&count), workflows.get(), MakeClientFailure);
        for (int32_t i = 0; i < count; ++i) {
            const char* name = nullptr;
            CheckHalvern(workflows->GetItem(i, &name), workflows.get(), MakeClientFailure);
            // The names are UTF-8; a null name becomes an empty entry, which keeps the positions
            // in the list unchanged.
            m_workflowList->addItem(QString::fromUtf8(name ? name : ""));
        }
        // Reached only when the whole list has been read, so a failure part way leaves the earlier
        // server in place.
        m_listedServer = server;
    } catch (const CException& failure) {
        Warning(failure);
    }
}

void CHVExportOptionsControls::LoadData()
{
    m_listedServer = m_record->ServerLocation;
    m_workflow = m_record->Workflow;
    m_showBeforeExport = m_record->ShowBeforeExport;
    // ListWorkflows reads the server from the edit, so the text must be set first.
    m_serverEdit->setText(m_listedServer);
    if (!m_listedServer.isEmpty())
        ListWorkflows();
    // Adding items to an empty box selects the first one, so the stored workflow is selected after
    // the listing. If it is not offered, findText gives -1 and nothing is selected.
    m_workflowList->setCurrentIndex(m_workflowList->findText(m_workflow));
}

void CHVExportOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    ExchangeShowBeforeExport(exchange);
    // Loading needs no step here, because LoadData has already filled the server and the list.
    if (exchange.GetStatus() == CDataExchange::SaveControls)
        m_workflow = m_workflowList->currentText();
}

void CHVExportOptionsControls::SaveData()
{
    m_record->ServerLocation = m_listedServer;
    m_record->Workflow = m_workflow;
    m_record->ShowBeforeExport = m_showBeforeExport;
}

void CHVExportOptionsControls::DoUpdateUI()
{
    // Without a server name there is nothing to ask for a list.
    m_listButton->setEnabled(!m_serverEdit->text().isEmpty());
}

// This destination has a dialog but no page here, and no part for image options.
CHVExportOptionsDlg::CHVExportOptionsDlg(CHVExportOptions* record, QWidget* parent, const CUnicodeString& clientFolder)
    : COptionsDialog(u"MSG_PY_HV_EXPORT_OPTIONS"_s, parent)
{
    AddPart(std::make_unique<CHVExportOptionsControls>(record, clientFolder));
    Load();
}

#pragma once

#include "Dialogs/DestinationOptionsControls.h"

class CHVExportOptions;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace HVExportControlId
{
enum : int
{
    Server = 1098,
    ListWorkflows = 1105,
    Workflow = 1106
};
}

// The Halvern server's options: the server, whose workflows the Halvern client lists, and the workflow.
class CHVExportOptionsControls : public CDestinationOptionsControls
{
public:
    // The client is looked for in clientFolder (the program's folder when empty).
    CHVExportOptionsControls(CHVExportOptions* record, const CUnicodeString& clientFolder = {});

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override;

private:
    // Lists the workflows of the server in the edit; a failure is shown and leaves what was listed.
    void ListWorkflows();

    CHVExportOptions* m_record;
    CUnicodeString m_clientFolder;
    CUnicodeString m_listedServer;
    CUnicodeString m_workflow;
    QLineEdit* m_serverEdit = nullptr;
    QPushButton* m_listButton = nullptr;
    QComboBox* m_workflowList = nullptr;
};

// The options of an export to a Halvern server, asked before the export.
class CHVExportOptionsDlg : public COptionsDialog
{
public:
    explicit CHVExportOptionsDlg(CHVExportOptions* record, QWidget* parent = nullptr,
                                 const CUnicodeString& clientFolder = {});
};

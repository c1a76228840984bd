#pragma once

#include "Dialogs/DestinationOptionsControls.h"
#include "Services/Server/ServerProjectPath.h"

#include <QHash>
#include <QStringList>

class CQVExportOptions;
class CRegistrationValuesTable;
class QComboBox;
class QLabel;
class QPushButton;

namespace QVExportControlId
{
enum : int
{
    Project = 1135,
    Connection = 1143,
    BatchType = 1139,
    ImageOptions = 1087,
    SpecifyRegParams = 1145,
    RegParams = 1146,
    RegParamsNote = 1147,
    BatchName = 1149,
    BatchDescription = 1150,
    RegParamsLabel = 1151,
};
}

// What the data-capture server's options depend on outside the record.
struct CQVExportContext
{
    // The workspace has a current batch type: its registration values are the batch's own.
    bool hasCurrentBatchType = false;
    // The batch types are locked and the current one uses its own export options: "show before export"
    // is not the operator's to change.
    bool showBeforeExportFixed = false;
    // The form sits on a batch type's export page: no values grid (the type declares parameters of its
    // own), and the server's batch types are read only when the page asks for them.
    bool batchTypePage = false;
};

// The project part of the data-capture server's options: the project (from the history, or chosen on the
// server through the connection dialog), the server batch type with its registration values, the
// image-saving options and "show before export". Alone (a page of the sheet of all destinations) it has
// its own values grid; in the sheet of the server's export it shares the grid of the registration page; on
// a batch type's export page it has none.
// The project history keeps no passwords: an entry is given back its password only while this form
// knows it (the record's own project, or one just chosen).
class CQVExportOptionsControls : public CDestinationOptionsControls
{
public:
    // sharedGrid: the registration page's grid in the sheet form; null for the form alone.
    CQVExportOptionsControls(CQVExportOptions* record, CRegistrationValuesTable* sharedGrid,
                             const CQVExportContext& context);

    void CreateControls(QWidget* form, QWidget* area) override;
    void LoadData() override;
    void DoDataExchange(CDataExchange& exchange) override;
    void SaveData() override;
    void DoUpdateUI() override;

    // The owner of the form alone may accept it unchecked (the batch type's page does while its type
    // does not export to the server).
    void SetSkipValidation(bool skip) { m_skipValidation = skip; }
    void OnConnection();
    // Reads the batch types of the selected project from the server; keepSelection selects the stored type.
    void FillBatchTypeList(bool keepSelection);
    void OnBatchTypeChanged(int index);
    void ClearBatchTypes();
    bool SelectedBatchTypeHasRegParams() const;
    const CRegistrationParams& GetSelectedBatchTypeRegParams() const;
    const QStringList& GetHistory() const { return m_history; }

private:
    bool IsSheetForm() const { return m_sharedGrid != nullptr; }
    // The form alone with its own values grid.
    bool HasOwnGrid() const { return !IsSheetForm() && !m_context.batchTypePage; }
    void AddToHistory(const CUnicodeString& projectPath);
    void FillProjects();
    // The full project path (with its password, when known) of the selected history entry.
    CUnicodeString SelectedProjectPath() const;
    void ShowSelectedParams();

    CQVExportOptions* m_record;
    CRegistrationValuesTable* m_sharedGrid;
    CRegistrationValuesTable* m_grid = nullptr;
    CQVExportContext m_context;
    CUnicodeString m_projectPath;
    int32_t m_batchTypeId = 0;
    bool m_specifyRegParams = false;
    bool m_skipValidation = false;
    CRegistrationParams m_savedValues;
    QStringList m_history;
    QHash<QString, CUnicodeString> m_passwords;
    CArray<CServerBatchTypeEntry> m_entries;
    int m_selected = -1;
    bool m_listFilled = false;
    QWidget* m_form = nullptr;
    QComboBox* m_projects = nullptr;
    QComboBox* m_batchTypes = nullptr;
    QLabel* m_note = nullptr;
};

// The data-capture server's page of the sheet of all destinations.
class CQVExportOptionsPage : public COptionsPage
{
public:
    explicit CQVExportOptionsPage(CQVExportOptions* record, QWidget* parent = nullptr,
                                  const CQVExportContext& context = {});
};

// The options asked for before an export to the data-capture server: the project page, the registration
// values of the server batch and its name and description.
class CQVExportOptionsDlg : public CPropertySheet
{
public:
    CQVExportOptionsDlg(CQVExportOptions* record, QWidget* parent, const CUnicodeString& batchName,
                        bool startOnRegParams, const CQVExportContext& context = {});
};

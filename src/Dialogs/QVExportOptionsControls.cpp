/*
 * Edits the settings for exporting to a server project: the project, its batch type, the
 * registration values and the batch name. CQVExportOptionsControls talks to the server; it stands
 * alone on the options page, or shares one value grid with the registration page in the three-page
 * sheet. LoadData copies the record into members, DoDataExchange connects them with the widgets,
 * and SaveData writes them back. Choosing a project refills the batch types, and choosing a type
 * fills the grid. m_entries runs parallel to the batch-type rows, with m_selected as the current
 * index or -1.
 */
#include "Dialogs/QVExportOptionsControls.h"

#include "Dialogs/ImageSavingOptionsControls.h"
#include "Dialogs/QVExportConnectionDlg.h"
#include "Dialogs/RegistrationValuesTable.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/WaitCursor.h"
#include "Services/Options/ExportOptions.h"
#include "Services/Server/ServerOptions.h"
#include "Services/Server/ServerSession.h"
#include "Workspace/Workspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

// The options page passes a null sharedGrid; the sheet passes a grid that belongs to it and is
// merely borrowed here.
CQVExportOptionsControls::CQVExportOptionsControls(CQVExportOptions* record, CRegistrationValuesTable* sharedGrid,
                                                   const CQVExportContext& context)
    : CDestinationOptionsControls(sharedGrid == nullptr), m_record(record), m_sharedGrid(sharedGrid), m_context(context)
{
    PY_ASSERT(record);
    // In the sheet, the batch's own values go to the server when the workspace has a batch type.
    if (IsSheetForm() && context.hasCurrentBatchType)
        record->SpecifyRegistrationParameters = false;
}

void CQVExportOptionsControls::CreateControls(QWidget* form, QWidget* area)
{
    m_form = form;
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_projects = new QComboBox(area);
    m_projects->setEditable(false);
    m_projects->setMinimumContentsLength(28);
    m_projects->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* connection = new QPushButton(Messages::Text(u"MSG_PY_QV_EXPORT_CHOOSE_PROJECT"_s), area);
    m_batchTypes = new QComboBox(area);
    auto* imageOptions = new QPushButton(Messages::Text(u"MSG_PY_QV_EXPORT_IMAGE_OPTIONS"_s), area);
    imageOptions->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    SetControlId(m_projects, QVExportControlId::Project);
    SetControlId(connection, QVExportControlId::Connection);
    SetControlId(m_batchTypes, QVExportControlId::BatchType);
    SetControlId(imageOptions, QVExportControlId::ImageOptions);
    auto* projectRow = new QHBoxLayout;
    projectRow->addWidget(m_projects, 1);
    projectRow->addWidget(connection);
    layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_PROJECT_LABEL"_s), projectRow);
    layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_BATCH_TYPE_LABEL"_s), m_batchTypes);
    if (IsSheetForm()) {
        // The registration page places the shared grid in its own area; here it is just filled and
        // read, and a note stands in its place.
        m_grid = m_sharedGrid;
        m_note = new QLabel(Messages::Text(u"MSG_PY_QV_EXPORT_REG_PARAMS_NOTE"_s), area);
        m_note->setWordWrap(true);
        SetControlId(m_note, QVExportControlId::RegParamsNote);
        layout->addRow(m_note);
    } else if (HasOwnGrid()) {
        auto* specify = new QCheckBox(Messages::Text(u"MSG_PY_QV_EXPORT_SPECIFY_REG_PARAMS"_s), area);
        SetControlId(specify, QVExportControlId::SpecifyRegParams);
        // With a current batch type the operator cannot change this box.
        specify->setEnabled(!m_context.hasCurrentBatchType);
        m_grid = new CRegistrationValuesTable(area);
        SetControlId(m_grid, QVExportControlId::RegParams);
        layout->addRow(specify);
        layout->addRow(m_grid);
        connect(specify, &QCheckBox::toggled, this, [this] { DoUpdateUI(); });
    }
    layout->addRow(imageOptions);
    AddShowBeforeExport(layout, area);
    if (m_context.showBeforeExportFixed) {
        // The box is found by its id, so AddShowBeforeExport must have run before. It is hidden
        // and not removed, so a later lookup by id still finds it.
        QWidget* show = CDataExchange(form, CDataExchange::LoadControls).PrepareCtrl(ShowBeforeExportControlId);
        show->setEnabled(false);
        show->hide();
    }
    connect(connection, &QPushButton::clicked, this, &CQVExportOptionsControls::OnConnection);
    // Qt emits activated for the operator's choice and not for setCurrentIndex, so refilling the
    // box does not lead back here. Another project has its own types, so the former selection is
    // not kept.
    connect(m_projects, &QComboBox::activated, this, [this] { FillBatchTypeList(false); });
    connect(m_batchTypes, &QComboBox::activated, this, &CQVExportOptionsControls::OnBatchTypeChanged);
    // The image dialog is given the record's own options, not one of the working copies that
    // LoadData makes.
    connect(imageOptions, &QPushButton::clicked, this,
            [this] { CImageSavingOptionsDlg(&m_record->ImageSavingOptions, true, m_form).exec(); });
}

void CQVExportOptionsControls::LoadData()
{
    // The members are working copies; the widgets exchange data with them, and the record gets
    // them back in SaveData.
    m_projectPath = m_record->LocalProjectPath;
    m_batchTypeId = m_record->BatchTypeID;
    m_specifyRegParams = m_record->SpecifyRegistrationParameters;
    m_showBeforeExport = m_record->ShowBeforeExport;
    m_savedValues = m_record->RegistrationValues;
    m_history = LoadProjectHistory();
    if (!m_projectPath.isEmpty())
        AddToHistory(m_projectPath);
    FillProjects();
    // A batch-type page does not ask the server while loading. As long as no fill has set
    // m_listFilled, the save step keeps the project and batch type that came from the record.
    if (!m_context.batchTypePage)
        FillBatchTypeList(true);
}

void CQVExportOptionsControls::AddToHistory(const CUnicodeString& projectPath)
{
    // The history and the box hold the path without its password, and m_passwords leads from that
    // entry back to the full path. Adding the same entry again replaces the full path, so the
    // latest password counts.
    const CUnicodeString entry = WithoutPassword(projectPath);
    m_passwords.insert(entry, projectPath);
    AddRecentServer(m_history, entry);
}

void CQVExportOptionsControls::FillProjects()
{
    // Row n stands for m_history[n]; ClearBatchTypes relies on this when it removes a project by
    // its row.
    const QSignalBlocker quiet(m_projects);
    m_projects->clear();
    for (const QString& entry : m_history)
        m_projects->addItem(GetProjectDisplayText(entry), entry);
    m_projects->setCurrentIndex(m_history.isEmpty() ? -1 : 0);
}

CUnicodeString CQVExportOptionsControls::SelectedProjectPath() const
{
    if (!m_projects || m_projects->currentIndex() < 0)
        return {};
    const QString entry = m_projects->currentData().toString().trimmed();
    // An entry that came from the stored history and was not added since has no full path in the
    // map, so it is returned as it stands, without a password.
    return m_passwords.value(entry, entry);
}

void CQVExportOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    const bool validating = exchange.GetStatus() == CDataExchange::ValidateControls;
    // When validation is skipped on the page, the save step does not read the show-before-export
    // box but sets the flag, so the settings are shown before the export. The validation step ends
    // here with nothing checked.
    if (!IsSheetForm() && m_skipValidation) {
        if (exchange.GetStatus() == CDataExchange::SaveControls)
            m_showBeforeExport = true;
        else if (exchange.GetStatus() == CDataExchange::LoadControls)
            ExchangeShowBeforeExport(exchange);
        if (validating)
            return;
    } else if (!ExchangeShowBeforeExport(exchange)) {
        return;
    }
    if (HasOwnGrid())
        exchange.Check(QVExportControlId::SpecifyRegParams, m_specifyRegParams);
    if (validating) {
        if (SelectedProjectPath().isEmpty())
            exchange.Fail(u"MSG_PY_BAD_PROJECT_PATH"_s, {}, QVExportControlId::Project);
        if (HasOwnGrid() &&
            qobject_cast<QCheckBox*>(exchange.PrepareCtrl(QVExportControlId::SpecifyRegParams))->isChecked()) {
            // Required values matter just when the box is ticked. The result is the index of the
            // first row to complain about, negative when nothing is missing.
            const int missing = m_grid->FindMissingRequiredValue();
            if (missing >= 0) {
                const CUnicodeString name = m_grid->GetParams()[missing].Name;
                // The cell editor opens from the event loop, after this validation pass has
                // returned. The grid is the timer's context object, so the call is dropped if the
                // grid is destroyed first.
                QTimer::singleShot(0, m_grid, [grid = m_grid, missing] { grid->EditValue(missing); });
                exchange.Fail(u"MSG_PY_REG_PARAM_REQUIRED"_s, {name}, QVExportControlId::RegParams);
            }
        }
    }
    // Without a fill the box and entries do not reflect a server's answer, so the loaded values
    // stay. The range check keeps the loaded type when no entry is selected.
    if (exchange.GetStatus() == CDataExchange::SaveControls && m_listFilled) {
        m_projectPath = SelectedProjectPath();
        if (m_selected >= 0 && m_selected < m_entries.GetSize())
            m_batchTypeId = m_entries[m_selected].id;
    }
}

void CQVExportOptionsControls::SaveData()
{
    m_record->LocalProjectPath = m_projectPath;
    m_record->BatchTypeID = m_batchTypeId;
    // In the sheet the registration page stores this flag, so the record's value is written back
    // unchanged and the order in which the pages save does not matter.
    m_record->SpecifyRegistrationParameters =
        IsSheetForm() ? m_record->SpecifyRegistrationParameters : m_specifyRegParams;
    m_record->ShowBeforeExport = m_showBeforeExport;
    if (m_grid) {
        m_record->RegistrationValues = m_grid->GetParams();
        // With the box unticked the parameters stay in the record but their values are emptied, so
        // text typed before unticking is not stored.
        if (!IsSheetForm() && !m_specifyRegParams) {
            for (CRegistrationParam& param : m_record->RegistrationValues)
                param.Value.clear();
        }
    }
    // Projects dropped by ClearBatchTypes are missing from the saved history too.
    SaveProjectHistory(m_history);
}

void CQVExportOptionsControls::DoUpdateUI()
{
    m_batchTypes->setEnabled(m_projects->currentIndex() >= 0);
    if (HasOwnGrid()) {
        // This exchange object moves no data; it serves to find the box by its id.
        const QWidget* specify =
            CDataExchange(m_form, CDataExchange::LoadControls).PrepareCtrl(QVExportControlId::SpecifyRegParams);
        m_grid->setEnabled(static_cast<const QCheckBox*>(specify)->isChecked());
    }
}

void CQVExportOptionsControls::OnConnection()
{
    CQVExportConnectionDlg dialog(SelectedProjectPath().trimmed(), m_form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The order matters: FillProjects shows the history and selects row 0, and FillBatchTypeList
    // then asks the server about the selected row.
    AddToHistory(dialog.GetProjectPath());
    FillProjects();
    FillBatchTypeList(false);
    DoUpdateUI();
}

// Asks the server of the selected project for its batch types and rebuilds the entries, the box
// and the grid. With no project, or after a failure, ClearBatchTypes puts a single default entry
// there. keepSelection is for loading, when the record's type should be found again.
void CQVExportOptionsControls::FillBatchTypeList(bool keepSelection)
{
    m_listFilled = true;
    m_entries.DeleteAt(0, m_entries.GetSize());
    const CUnicodeString projectPath = SelectedProjectPath();
    if (projectPath.isEmpty()) {
        ClearBatchTypes();
        return;
    }
    try {
        const CWaitCursor wait;
        const CProjectPathParts parts = SplitProjectPath(projectPath);
        CServerSession* session = GetServerSession(GetServerRootFromUrl(parts.Address), parts.UserName, parts.Password);
        PY_ASSERT(session);
        // The guard is set before OpenProject, so the session's work is released when opening or
        // reading the types throws as well as on success.
        const QScopeGuard release([session] { session->ReleaseCurrentWork(); });
        session->OpenProject(parts.RelativeProjectPath);
        const bool defaultAllowed = session->HasRightsForDefaultBatchType();
        CArray<CBatchTypeInfo> types;
        session->GetBatchTypes(types);
        // The saved values go into the new entries, so a refill starts from what the record held
        // and not from what was typed in the grid.
        m_entries = MakeServerBatchTypeEntries(std::move(types), defaultAllowed, m_savedValues);
    } catch (const CException& failure) {
        // The wait cursor and the guard live inside the try block, so both are gone before the
        // warning is shown.
        Warning(failure);
        ClearBatchTypes();
        return;
    }
    const QSignalBlocker quiet(m_batchTypes);
    m_batchTypes->clear();
    // Row 0 is the fallback: with ids 0, 5, 9 and a saved id of 5 row 1 is selected, while a saved
    // id of 7, or keepSelection being false, gives row 0.
    int selected = 0;
    for (int32_t i = 0; i < m_entries.GetSize(); ++i) {
        m_batchTypes->addItem(m_entries[i].name, m_entries[i].id);
        if (keepSelection && m_entries[i].id == m_batchTypeId)
            selected = i;
    }
    // Widens the drop-down list beyond the box, so that long type names are readable beside a
    // scroll bar: a hint of 200 and a scroll bar of 17 give 200 + 17 + 7 = 224 pixels.
    const int width =
        m_batchTypes->view()->sizeHintForColumn(0) + m_batchTypes->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 7;
    m_batchTypes->view()->setMinimumWidth(width);
    // An empty list gives -1, which clears the box and makes ShowSelectedParams show no
    // parameters.
    m_selected = m_entries.IsEmpty() ? -1 : selected;
    m_batchTypes->setCurrentIndex(m_selected);
    ShowSelectedParams();
}

void CQVExportOptionsControls::ClearBatchTypes()
{
    // The row is read before FillProjects rebuilds the box and selects row 0. With no project
    // selected the history stays as it is.
    const int project = m_projects->currentIndex();
    if (project >= 0) {
        // A project the server does not answer for leaves the history.
        m_history.removeAt(project);
        FillProjects();
    }
    m_entries.DeleteAt(0, m_entries.GetSize());
    // One entry with id 0 and no parameters keeps m_selected = 0 a valid index, so the save step
    // and ShowSelectedParams need no special case.
    m_entries.Add({Messages::Text(u"MSG_PY_DEFAULT_BATCH_TYPE_NAME"_s), 0, {}});
    const QSignalBlocker quiet(m_batchTypes);
    m_batchTypes->clear();
    m_batchTypes->addItem(m_entries[0].name, 0);
    m_selected = 0;
    m_batchTypes->setCurrentIndex(0);
    ShowSelectedParams();
}

void CQVExportOptionsControls::ShowSelectedParams()
{
    // A named empty object is needed, because params is a reference and must refer to something
    // that lives until the end of the method.
    const CRegistrationParams none;
    const CRegistrationParams& params = m_selected >= 0 ? m_entries[m_selected].params : none;
    if (m_grid)
        m_grid->SetParams(params);
    // The note about registration values makes sense just for a type that has some.
    if (m_note)
        m_note->setVisible(!params.IsEmpty());
}

void CQVExportOptionsControls::OnBatchTypeChanged(int index)
{
    // Choosing the same row again must stop here: the entry gets the grid's values on a switch, so
    // showing it now would replace freshly typed values with older ones.
    if (index < 0 || index >= m_entries.GetSize() || index == m_selected)
        return;
    // Values typed for one type stay with it while the operator tries others.
    if (m_selected >= 0 && m_grid)
        m_entries[m_selected].params = m_grid->GetParams();
    m_selected = index;
    ShowSelectedParams();
}

bool CQVExportOptionsControls::SelectedBatchTypeHasRegParams() const
{
    // Looks at the selected entry and not at the grid, and answers false when nothing is selected.
    return m_selected >= 0 && !m_entries[m_selected].params.IsEmpty();
}

const CRegistrationParams& CQVExportOptionsControls::GetSelectedBatchTypeRegParams() const
{
    // The reference points into m_entries, so it must not be kept across a refill. Values typed
    // since the type was selected are still in the grid alone.
    PY_ASSERT(m_selected >= 0 && m_selected < m_entries.GetSize());
    return m_entries[m_selected].params;
}

namespace
{
// The registration values of the server batch, as the second page of the export sheet.
class CQVExportRegParamsControls : public QObject, public IOptionsControls
{
public:
    CQVExportRegParamsControls(CQVExportOptions* record, CRegistrationValuesTable* grid, bool hasCurrentBatchType)
        : m_record(record), m_grid(grid), m_hasCurrentBatchType(hasCurrentBatchType)
    {
    }

    void CreateControls(QWidget*, QWidget* area) override
    {
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* specify = new QCheckBox(Messages::Text(u"MSG_PY_QV_EXPORT_SPECIFY_REG_PARAMS"_s), area);
        SetControlId(specify, QVExportControlId::SpecifyRegParams);
        auto* label = new QLabel(Messages::Text(u"MSG_PY_QV_EXPORT_REG_PARAMS_LABEL"_s), area);
        SetControlId(label, QVExportControlId::RegParamsLabel);
        // The grid was created as a child of the sheet and moves to this page; Qt's parent now
        // deletes it, and the two parts hold plain pointers.
        m_grid->setParent(area);
        SetControlId(m_grid, QVExportControlId::RegParams);
        layout->addWidget(specify);
        layout->addWidget(label);
        layout->addWidget(m_grid, 1);
        // The project part has set the record's flag to false in this case, so the hidden box has
        // nothing to decide.
        if (m_hasCurrentBatchType) {
            specify->setEnabled(false);
            specify->hide();
        }
    }
    void LoadData() override { m_specify = m_record->SpecifyRegistrationParameters; }
    void DoDataExchange(CDataExchange& exchange) override
    {
        exchange.Check(QVExportControlId::SpecifyRegParams, m_specify);
        if (exchange.GetStatus() != CDataExchange::ValidateControls)
            return;
        const int missing = m_grid->FindMissingRequiredValue();
        if (missing >= 0) {
            const CUnicodeString name = m_grid->GetParams()[missing].Name;
            QTimer::singleShot(0, m_grid, [grid = m_grid, missing] { grid->EditValue(missing); });
            exchange.Fail(u"MSG_PY_REG_PARAM_REQUIRED"_s, {name}, QVExportControlId::RegParams);
        }
    }
    // The grid's values are not stored here: the project part reads them from the same grid in its
    // own SaveData.
    void SaveData() override { m_record->SpecifyRegistrationParameters = m_specify; }
    void DoUpdateUI() override {}

private:
    CQVExportOptions* m_record;
    CRegistrationValuesTable* m_grid;
    bool m_hasCurrentBatchType;
    bool m_specify = false;
};

// The server batch's name and description, as the third page of the export sheet.
class CQVExportBatchControls : public QObject, public IOptionsControls
{
public:
    // The name comes from the caller and not from the record, so the page opens with the name
    // given for this export.
    CQVExportBatchControls(CQVExportOptions* record, const CUnicodeString& batchName)
        : m_record(record), m_name(batchName)
    {
    }

    void CreateControls(QWidget*, QWidget* area) override
    {
        auto* layout = new QFormLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLineEdit(area);
        auto* description = new QLineEdit(area);
        SetControlId(name, QVExportControlId::BatchName);
        SetControlId(description, QVExportControlId::BatchDescription);
        layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_BATCH_NAME_LABEL"_s), name);
        layout->addRow(Messages::Text(u"MSG_PY_QV_EXPORT_BATCH_DESCRIPTION_LABEL"_s), description);
    }
    // Nothing is read from the record: the name is set by the constructor and the description
    // starts empty.
    void LoadData() override {}
    void DoDataExchange(CDataExchange& exchange) override
    {
        exchange.Text(QVExportControlId::BatchName, m_name);
        exchange.Text(QVExportControlId::BatchDescription, m_description, 0, false);
        if (exchange.GetStatus() != CDataExchange::ValidateControls)
            return;
        // The text is taken from the widget and trimmed, so a name of spaces is checked as an
        // empty one.
        const auto* edit = static_cast<QLineEdit*>(exchange.PrepareCtrl(QVExportControlId::BatchName));
        CUnicodeString message;
        // CheckItemName supplies the reason in message, which a general message id then carries to
        // the operator.
        if (!CWorkspace::CheckItemName(edit->text().trimmed(), true, message))
            exchange.Fail(u"ERR_PY_FROM_STRING"_s, {message}, QVExportControlId::BatchName);
    }
    void SaveData() override
    {
        m_record->BatchName = m_name;
        m_record->BatchDescription = m_description;
    }
    void DoUpdateUI() override {}

private:
    CQVExportOptions* m_record;
    CUnicodeString m_name;
    CUnicodeString m_description;
};

// One page of the export sheet over one part.
class CQVExportSheetPage : public COptionsPage
{
public:
    // The page takes over the part but does not load it, because the sheet has to load its pages
    // in a set order.
    CQVExportSheetPage(const CUnicodeString& titleId, std::unique_ptr<IOptionsControls> part) : COptionsPage(titleId)
    {
        AddPart(std::move(part));
    }
};
} // namespace

CQVExportOptionsPage::CQVExportOptionsPage(CQVExportOptions* record, QWidget* parent, const CQVExportContext& context)
    : COptionsPage(u"MSG_PY_QV_EXPORT_OPTIONS_PAGE_TITLE"_s, parent)
{
    // The null grid selects the form without a sheet. Load follows at once, as this page depends
    // on no other.
    AddPart(std::make_unique<CQVExportOptionsControls>(record, nullptr, context));
    Load();
}

CQVExportOptionsDlg::CQVExportOptionsDlg(CQVExportOptions* record, QWidget* parent, const CUnicodeString& batchName,
                                         bool startOnRegParams, const CQVExportContext& context)
    : CPropertySheet(Messages::Format(u"MSG_PY_EXPORT_QV_OPTIONS"_s, {}), parent)
{
    // One grid serves two parts: the project part fills and saves it, and the registration part
    // displays and validates it. It must exist before either part is built.
    auto* grid = new CRegistrationValuesTable(this);
    auto* project = new CQVExportSheetPage(u"MSG_PY_QV_EXPORT_PROJECT_PAGE_TITLE"_s,
                                           std::make_unique<CQVExportOptionsControls>(record, grid, context));
    auto* regParams =
        new CQVExportSheetPage(u"MSG_PY_QV_EXPORT_REG_PARAMS_PAGE_TITLE"_s,
                               std::make_unique<CQVExportRegParamsControls>(record, grid, context.hasCurrentBatchType));
    auto* batch = new CQVExportSheetPage(u"MSG_PY_QV_EXPORT_BATCH_PAGE_TITLE"_s,
                                         std::make_unique<CQVExportBatchControls>(record, batchName));
    AddPage(project);
    AddPage(regParams);
    AddPage(batch);
    // The registration page reads the record before the project page fills the grid from the server.
    regParams->Load();
    batch->Load();
    // Loading this page can contact the server, so building the sheet may take a while or show a
    // warning before the sheet appears.
    project->Load();
    SetActivePage(startOnRegParams ? static_cast<CPropertyPage*>(regParams) : project);
}

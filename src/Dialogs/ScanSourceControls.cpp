/*
 * Lets the user pick a scan source, either a virtual scanner reading a folder or a device with its
 * own or the native window, and moves the choice to and from the batch type's options. Changing
 * the source switches the visible controls and looks the device up; what the device can do then
 * decides which controls are enabled. Profile edits go to a temporary scan profile, which the
 * options receive only when a device choice is saved. The source list must be filled before
 * anything that reads the selected row.
 */
#include "Dialogs/ScanSourceControls.h"

#include "Dialogs/ScanDialog.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Window/DataExchange.h"
#include "ScanSupport/ScanSourceChoice.h"
#include "Services/Settings/AppFolders.h"
#include "Workspace/BatchTypes/BatchTypeFiles.h"
#include "Workspace/BatchTypes/BatchTypesHost.h"
#include "Workspace/BatchTypes/ScanSourceOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
// Ties the folder edit to a failed validation, which reports this id.
constexpr int kFolderEditId = 1040;

// The wait cursor while a source is looked up.
class CWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each one set must be restored once. The destructor
    // does that on every way out of the scope.
    CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

CScanSourceControls::CScanSourceControls(CScanSourceOptions* options, CScanSupport& scanSupport, IBatchTypesHost& host,
                                         QWidget* parent, const CUnicodeString& requestedSource)
    : QWidget(parent), m_options(options), m_scanSupport(scanSupport), m_host(host),
      m_runScanDialog([](CScanDialog& dialog) { dialog.exec(); })
{
    PY_ASSERT(options);
    // Settings are edited under this id, so leaving without saving keeps the options' own profile
    // unchanged. A negative ScanID means there is no profile to start from.
    m_temporaryProfileId = m_host.AllocateScanProfileID();
    if (m_options->ScanID >= 0) {
        try {
            CopyScanProfileFiles({}, m_temporaryProfileId, {}, m_options->ScanID);
        } catch (const CException& error) {
            // A failed copy is only reported; construction goes on with the new profile id.
            Warning(error);
        }
    }

    m_sourceList = new QComboBox(this);
    m_native = new QRadioButton(Messages::Text(u"MSG_PY_SCAN_SOURCE_NATIVE_WINDOW"_s), this);
    m_ownDialog = new QRadioButton(Messages::Text(u"MSG_PY_SCAN_SOURCE_OWN_DIALOG"_s), this);
    m_settings = new QPushButton(Messages::Text(u"MSG_PY_SCAN_SOURCE_SETTINGS"_s), this);
    m_showOptions = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_SOURCE_SHOW_OPTIONS"_s), this);
    m_folderCaption = new QLabel(Messages::Text(u"MSG_PY_SCAN_SOURCE_FOLDER_LABEL"_s), this);
    m_folder = new QLineEdit(this);
    SetControlId(m_folder, kFolderEditId);
    m_browse = new QPushButton(Messages::Text(u"MSG_PY_BROWSE"_s), this);
    m_removeLoadedFiles = new QCheckBox(Messages::Text(u"MSG_PY_SCAN_SOURCE_REMOVE_LOADED_FILES"_s), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Messages::Text(u"MSG_PY_SCAN_SOURCE_LABEL"_s), this), 0, 0);
    grid->addWidget(m_sourceList, 0, 1, 1, 2);
    grid->addWidget(m_native, 1, 1, 1, 2);
    grid->addWidget(m_ownDialog, 2, 1, 1, 2);
    grid->addWidget(m_showOptions, 3, 1);
    grid->addWidget(m_settings, 3, 2);
    grid->addWidget(m_folderCaption, 4, 0);
    grid->addWidget(m_folder, 4, 1);
    grid->addWidget(m_browse, 4, 2);
    grid->addWidget(m_removeLoadedFiles, 5, 1, 1, 2);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    setMinimumWidth(500);

    // The handler is queued so that it runs after the combo box has finished its own signal
    // handling, as a lookup may take long or show a message.
    connect(m_sourceList, &QComboBox::activated, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnSourceChanged(); }, Qt::QueuedConnection);
    });
    // Errors raised by the handler end here, because exceptions must not travel through Qt's
    // signal dispatch.
    connect(m_settings, &QPushButton::clicked, this, [this] {
        try {
            OnSourceSettings();
        } catch (const CException& error) {
            Warning(error);
        }
    });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    // Reads the selected row, so the sources must be loaded and a row chosen before the data
    // exchange below checks a button.
    for (QRadioButton* button : {m_native, m_ownDialog})
        connect(button, &QRadioButton::toggled, this, [this] { UpdateControls(m_inUse); });

    // The rows: the virtual scanner is always there.
    m_scanSupport.GetScanSources(m_sources);
    PY_ASSERT(!m_sources.IsEmpty());
    for (int32_t row = 0; row < m_sources.GetSize(); ++row)
        m_sourceList->addItem(m_sources[row].Name + GetScanSourceTypeSuffix(m_sources[row].Type), row);
    // Setting the index from code does not emit activated, which is why OnSourceChanged is called
    // explicitly at the end.
    m_sourceList->setCurrentIndex(PreselectScanSource(m_sources, *m_options, requestedSource));
    CDataExchange::UpdateData(this, false, [this](CDataExchange& dx) { DoDataExchange(dx, true); });
    OnSourceChanged();
}

CScanSourceControls::~CScanSourceControls()
{
    // The source is let go before its profile id is freed. Errors are caught because an exception
    // leaving a destructor would end the program.
    m_source.Release();
    try {
        if (m_temporaryProfileId >= 0)
            m_host.FreeScanProfileID(m_temporaryProfileId);
    } catch (const CException& error) {
        Warning(error);
    }
}

const CScanSourceEntry& CScanSourceControls::SelectedRow() const
{
    // The item data holds the index into m_sources, as set when the list was filled.
    return m_sources[m_sourceList->currentData().toInt()];
}

bool CScanSourceControls::IsVirtualSelected() const
{
    return SelectedRow().Type == ScanSourceType::VirtualScan;
}

void CScanSourceControls::OnSourceChanged()
{
    // Ignores a change that arrives while a lookup is still running, so lookups never nest.
    if (m_busy)
        return;
    const bool virtualScanner = IsVirtualSelected();
    for (QWidget* control : {static_cast<QWidget*>(m_folderCaption), static_cast<QWidget*>(m_folder),
                             static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_removeLoadedFiles)}) {
        control->setEnabled(virtualScanner);
        control->setVisible(virtualScanner);
    }
    for (QWidget* control : {static_cast<QWidget*>(m_native), static_cast<QWidget*>(m_ownDialog),
                             static_cast<QWidget*>(m_settings), static_cast<QWidget*>(m_showOptions)}) {
        control->setEnabled(!virtualScanner);
        control->setVisible(!virtualScanner);
    }
    // Cleared before the lookup, so a device that fails to answer counts as unable to scan without
    // its window.
    m_canScanWithoutWindow = false;
    if (virtualScanner) {
        m_source.Release();
        UpdateControls(m_inUse);
        return;
    }
    const CScanSourceEntry& row = SelectedRow();
    // Moves the choice off a window kind this source lacks, since the checked button may come from
    // the options or from the source selected before.
    if (!row.SupportsOwnDialog)
        m_native->setChecked(true);
    if (!row.SupportsNativeDialog)
        m_ownDialog->setChecked(true);
    {
        const CWaitCursor wait;
        m_busy = true;
        try {
            // The lookup may find nothing; both that and missing capabilities end in the same
            // error, shown by the catch below.
            m_source = m_scanSupport.FindScanSource(row.Type, row.Name);
            CPtr<IScanSourceCapabilities> capabilities = m_source ? m_source->GetCapabilities() : nullptr;
            if (!capabilities)
                GenerateCheck(u"ERR_PY_SCAN_DIALOG_SCANNER_FAILURE"_s);
            m_canScanWithoutWindow = capabilities->CanScanWithoutWindow();
        } catch (const CException& error) {
            Warning(error);
        }
        m_busy = false;
    }
    UpdateControls(m_inUse);
}

// Sets enabling only; OnSourceChanged decides visibility. The value of inUse is remembered so that
// later source and button changes apply the same state.
void CScanSourceControls::UpdateControls(bool inUse)
{
    m_inUse = inUse;
    m_sourceList->setEnabled(inUse);
    if (IsVirtualSelected()) {
        for (QWidget* control : {static_cast<QWidget*>(m_folderCaption), static_cast<QWidget*>(m_folder),
                                 static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_removeLoadedFiles)})
            control->setEnabled(inUse);
        return;
    }
    const CScanSourceEntry& row = SelectedRow();
    // Settings and the show-options choice need either the own dialog or a device that can scan
    // without its window. With the native button checked and a device that cannot, both are
    // disabled and show-options is forced on, as the window will appear anyway.
    const bool optionsAllowed = inUse && (m_ownDialog->isChecked() || m_canScanWithoutWindow);
    m_settings->setEnabled(optionsAllowed);
    m_showOptions->setEnabled(optionsAllowed);
    if (!optionsAllowed)
        m_showOptions->setChecked(true);
    m_ownDialog->setEnabled(inUse && row.SupportsOwnDialog);
    m_native->setEnabled(inUse && row.SupportsNativeDialog);
}

void CScanSourceControls::OnSourceSettings()
{
    CPtr<IScanSourceCapabilities> capabilities = m_source ? m_source->GetCapabilities() : nullptr;
    if (!capabilities)
        GenerateCheck(u"ERR_PY_SCAN_DIALOG_SCANNER_FAILURE"_s);
    const CScanSourceEntry& row = SelectedRow();
    if (m_ownDialog->isChecked()) {
        // Loads from the temporary profile and passes its id to the dialog, so edits land there.
        // The null scan target makes the dialog edit settings only.
        CPtr<IScanSettings> settings = m_scanSupport.LoadScanSettings(m_temporaryProfileId, row.Name, row.Type);
        settings->SetMultiPage(false);
        settings->SetWindowMode(WM_OwnDialog);
        CScanDialog dialog(m_scanSupport, m_temporaryProfileId, m_source.Get(), settings.Get(),
                           GetApplicationDataPath(), nullptr, QGuiApplication::applicationDisplayName(), this);
        // Must return only when the dialog is finished, because the dialog lives on this stack
        // frame; the default callable runs it modally.
        m_runScanDialog(dialog);
        return;
    }
    // Checked again here, since the native profile is edited only for a device that can later scan
    // without its window.
    if (!capabilities->CanScanWithoutWindow())
        GenerateCheck(u"ERR_PY_SCAN_DIALOG_SCANNER_FAILURE"_s);
    m_source->EditNativeProfile(GetScanProfilePath(m_temporaryProfileId, 1), quintptr(winId()));
}

void CScanSourceControls::OnBrowseFolder()
{
    QString start = m_folder->text().trimmed();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // A relative entry is resolved against the current directory. If the folder does not exist,
    // the start is cleared and the file dialog picks its own.
    start = QDir(start).absolutePath();
    if (!QDir(start).exists())
        start.clear();
    const QString folder = QFileDialog::getExistingDirectory(this, Messages::Text(u"MSG_PY_BROWSE_FOR_FOLDER_PROMPT"_s),
                                                             start, QFileDialog::ShowDirsOnly);
    // Cancelling returns an empty string, which leaves the typed folder as it was.
    if (!folder.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(folder));
}

void CScanSourceControls::DoDataExchange(CDataExchange& dx, bool inUse)
{
    switch (dx.GetStatus()) {
    case CDataExchange::LoadControls:
        m_removeLoadedFiles->setChecked(m_options->RemoveLoadedFiles);
        m_showOptions->setChecked(m_options->ShowOptionsBeforeScanning);
        // SourceName is a folder only for the virtual scanner; for a device it is the device's
        // name and must not appear in the folder edit.
        if (m_options->SourceType == ScanSourceType::VirtualScan)
            m_folder->setText(m_options->SourceName);
        m_native->setChecked(m_options->ScanUIType == ScanUI::Native);
        m_ownDialog->setChecked(m_options->ScanUIType == ScanUI::Qantivo);
        break;
    case CDataExchange::ValidateControls:
        // The folder matters only when scanning is in use and the virtual scanner is selected;
        // otherwise the hidden or disabled edit cannot block saving.
        if (inUse && IsVirtualSelected()) {
            const CIntTextCheck check = CheckFolderPath(m_folder->text());
            if (!check.IsAccepted())
                dx.Fail(check.MessageId, check.Params, kFolderEditId);
        }
        break;
    case CDataExchange::SaveControls: {
        m_options->RemoveLoadedFiles = m_removeLoadedFiles->isChecked();
        m_options->ShowOptionsBeforeScanning = m_showOptions->isChecked();
        // Must come before the branch below, which reads the type just stored. With inUse false
        // that type is VirtualScan, so the options' profile is freed as well.
        GetChosenSource(inUse, m_options->SourceType, m_options->SourceName);
        if (m_options->SourceType == ScanSourceType::VirtualScan) {
            if (m_options->ScanID >= 0)
                m_host.FreeScanProfileID(m_options->ScanID);
            m_options->ScanID = -1;
        } else {
            // The options take the edited profile; their old one goes with the dialog.
            std::swap(m_options->ScanID, m_temporaryProfileId);
            // After the swap the destructor frees whatever id the options had: with ScanID 7 and
            // temporary id 12, the options keep 12 and 7 is freed. With ScanID -1 the temporary id
            // becomes -1 and nothing is freed.
            m_options->ScanUIType = m_native->isChecked() ? ScanUI::Native : ScanUI::Qantivo;
        }
        break;
    }
    default:
        PY_INTERNAL_ERROR();
    }
}

void CScanSourceControls::GetChosenSource(bool inUse, int32_t& sourceType, CUnicodeString& sourceName) const
{
    const CScanSourceEntry& row = SelectedRow();
    // Not in use is stored as the virtual scanner with an empty name. In use, the name is the
    // trimmed folder for the virtual scanner and the row's name, without the type suffix shown in
    // the list, for a device.
    sourceType = inUse ? row.Type : int32_t(ScanSourceType::VirtualScan);
    if (sourceType == ScanSourceType::VirtualScan)
        sourceName = inUse ? m_folder->text().trimmed() : CUnicodeString();
    else
        sourceName = row.Name;
}

/*
 * Edits the target folder of an export, either in a dialog or on a page of a sheet. LoadData
 * copies the record into members, DoDataExchange moves them to and from the controls and checks
 * that the folder exists, and SaveData writes them back to the record. The browse button only
 * fills the path edit, so a chosen folder goes through the same check as a typed one. A second
 * part edits the image options nested in the same record.
 */
#include "Dialogs/FolderExportOptionsControls.h"

#include "Dialogs/ImageSavingOptionsControls.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Services/Options/ExportOptions.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

CFolderExportOptionsControls::CFolderExportOptionsControls(CFolderExportOptions* record, bool page)
    : CDestinationOptionsControls(page), m_record(record)
{
    PY_ASSERT(record);
}

void CFolderExportOptionsControls::CreateControls(QWidget* form, QWidget* area)
{
    // Kept as the parent for the folder chooser that Browse opens later.
    m_form = form;
    auto* layout = new QFormLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pathEdit = new QLineEdit(area);
    auto* browse = new QPushButton(Messages::Format(u"MSG_PY_BROWSE"_s, {}), area);
    SetControlId(m_pathEdit, FolderExportControlId::Path);
    SetControlId(browse, FolderExportControlId::Browse);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pathEdit);
    row->addWidget(browse);
    layout->addRow(Messages::Format(u"MSG_PY_FOLDER_EXPORT_PATH_LABEL"_s, {}), row);
    AddShowBeforeExport(layout, area);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
}

void CFolderExportOptionsControls::Browse()
{
    // The chooser starts in the typed folder if that exists; otherwise it gets an empty string and
    // Qt picks the starting place.
    const CUnicodeString start = m_pathEdit->text().trimmed();
    const CUnicodeString chosen =
        QFileDialog::getExistingDirectory(m_form, QString(), FileSystem::IsFolder(start) ? start : QString());
    // Cancelling the chooser returns an empty string, and the typed path then stays as it was.
    if (!chosen.isEmpty())
        m_pathEdit->setText(chosen);
}

void CFolderExportOptionsControls::LoadData()
{
    m_path = m_record->Path;
    m_showBeforeExport = m_record->ShowBeforeExport;
}

void CFolderExportOptionsControls::DoDataExchange(CDataExchange& exchange)
{
    // When this returns false, the path is neither transferred nor checked.
    if (!ExchangeShowBeforeExport(exchange))
        return;
    exchange.Text(FolderExportControlId::Path, m_path, 1);
    // The check uses the text without outer spaces, so " C:\Out " is looked up as "C:\Out". A path
    // that is blank after trimming skips this test, as there is no folder name to report.
    const CUnicodeString path = m_pathEdit->text().trimmed();
    if (exchange.GetStatus() == CDataExchange::ValidateControls && !path.isEmpty() && !FileSystem::IsFolder(path))
        exchange.Fail(u"MSG_PY_DIRECTORY_NAME_DOESNOT_EXISTS"_s, {path}, FolderExportControlId::Path);
}

void CFolderExportOptionsControls::SaveData()
{
    // The record changes here and not during the exchange, which works on m_path.
    m_record->Path = m_path;
    m_record->ShowBeforeExport = m_showBeforeExport;
}

CFolderExportOptionsDlg::CFolderExportOptionsDlg(CFolderExportOptions* record, QWidget* parent)
    : COptionsDialog(u"MSG_PY_EXPORT_TO_FOLDER_OPTIONS"_s, parent)
{
    AddPart(std::make_unique<CFolderExportOptionsControls>(record, false));
    AddPart(std::make_unique<CImageSavingOptionsControls>(&record->ImageSavingOptions, false));
    Load();
}

CFolderExportOptionsPage::CFolderExportOptionsPage(CFolderExportOptions* record, QWidget* parent)
    : COptionsPage(u"MSG_PY_FOLDER_EXPORT_OPTIONS_PAGE_TITLE"_s, parent)
{
    // The flag marks the folder part as standing on a page; the image part gets the same false as
    // in the dialog.
    AddPart(std::make_unique<CFolderExportOptionsControls>(record, true));
    AddPart(std::make_unique<CImageSavingOptionsControls>(&record->ImageSavingOptions, false));
    Load();
}

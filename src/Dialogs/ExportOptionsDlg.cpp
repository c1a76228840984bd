#include "Dialogs/ExportOptionsDlg.h"

#include "Dialogs/FTPExportOptionsControls.h"
#include "Dialogs/FolderExportOptionsControls.h"
#include "Dialogs/ScriptExportOptionsControls.h"
#include "Platform/Objects/Messages.h"
#include "Shared/ExportOptions.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CExportOptionsDlg::CExportOptionsDlg(CExportOptions* record, int32_t destinationType, QWidget* parent)
    : QDialog(parent), m_pages(new QTabWidget(this))
{
    setWindowTitle(Messages::Format(u"MSG_PY_EXPORT_OPTIONS"_s, {}));
    const auto add = [this](COptionsPage* page) { m_pages->addTab(page, page->GetTitle()); };
    add(new CFolderExportOptionsPage(&record->ToFolder, m_pages));
    add(new CFTPExportOptionsPage(&record->ToFTP, m_pages));
    add(new CScriptExportOptionsPage(&record->ByScript, m_pages));
    const int page = destinationType == ExportDestination::FTP ? 1 : destinationType == ExportDestination::Script ? 2 : 0;
    m_pages->setCurrentIndex(page);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CExportOptionsDlg::accept()
{
    // Nothing is committed until every page accepts its values.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (!static_cast<COptionsPage*>(m_pages->widget(i))->Validate()) {
            m_pages->setCurrentIndex(i);
            return;
        }
    }
    for (int i = 0; i < m_pages->count(); ++i)
        static_cast<COptionsPage*>(m_pages->widget(i))->Commit();
    QDialog::accept();
}

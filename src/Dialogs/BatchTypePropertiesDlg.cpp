/*
 * Assembles a property sheet whose pages work on parts of one working copy of the batch type. The
 * constructor makes the copy before any page exists, adds the pages, then loads them all at once.
 * Pages that share data see the same object, and OnApply moves the whole copy into the edited type
 * in a single assignment.
 */
#include "Dialogs/BatchTypePropertiesDlg.h"

#include "Dialogs/BatchExportOptionsPage.h"
#include "Dialogs/BatchRegParamsPage.h"
#include "Dialogs/BatchScanningOptionsPage.h"
#include "Dialogs/BatchSeparationOptionsPage.h"
#include "Dialogs/BatchTypeGeneralPage.h"
#include "Dialogs/ImageProcessingOptionsPage.h"
#include "Dialogs/PageSizeCheckingOptionsPage.h"
#include "Dialogs/ScriptsOptionsPage.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchTypes.h"

CBatchTypePropertiesDlg::CBatchTypePropertiesDlg(CBatchType& edited, const CBatchTypes& list,
                                                 std::function<void()> updateAllBatchTypes, QWidget* parent,
                                                 CScanSupport* scanSupport)
    : CPropertySheet(Messages::Text(QStringLiteral("MSG_PY_BATCH_TYPE_PROPERTIES_STRING")), parent), m_edited(edited),
      m_copy(edited), m_updateAllBatchTypes(std::move(updateAllBatchTypes))
{
    AddPage(new CBatchTypeGeneralPage(m_copy, list));
    // Stays null without scan support, and the choice of the opening page below tests it for that
    // reason.
    CBatchScanningOptionsPage* scanning = nullptr;
    if (scanSupport) {
        scanning = new CBatchScanningOptionsPage(m_copy.ScanSource, *scanSupport, list.GetHost());
        AddPage(scanning);
    }
    AddPage(new CBatchSeparationOptionsPage(m_copy.Separation, m_copy.RegistrationParameters));
    AddPage(new CImageProcessingOptionsPage(m_copy.ImageProcessing));
    auto* exportPage = new CBatchExportOptionsPage(m_copy);
    AddPage(exportPage);
    AddPage(new CScriptsOptionsPage(m_copy, list.GetHost()));
    auto* batchParams =
        new CBatchRegParamsPage(m_copy.RegistrationParameters, m_copy.Separation.BatchNamingSchema, false);
    AddPage(batchParams);
    // The export page can replace the registration parameters that the batch parameters page
    // already displays, so that page has to reload them.
    connect(exportPage, &CBatchExportOptionsPage::RegParamsReplaced, batchParams, &CBatchRegParamsPage::Reload);
    AddPage(
        new CBatchRegParamsPage(m_copy.DocumentRegistrationParameters, m_copy.Separation.DocumentNamingSchema, true));
    AddPage(new CPageSizeCheckingOptionsPage(m_copy.PageSizeChecking));
    LoadPages();
    if (scanning && edited.ScanSource.SourceName.isEmpty())
        SetActivePage(scanning);
}

void CBatchTypePropertiesDlg::OnApply()
{
    m_edited = m_copy;
    // Set after the assignment, which overwrites the edited type's fields with those of the copy.
    // The callback comes last so that it meets the new values with the mark in place.
    m_edited.Modified = true;
    if (m_updateAllBatchTypes)
        m_updateAllBatchTypes();
}

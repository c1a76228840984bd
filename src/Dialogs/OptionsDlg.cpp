/*
 * Builds the options sheet and carries edits of the unsorted batch type back to the type list. The
 * pages of that type hold references into a private copy, m_unsorted, so the listed type stays as
 * it was until OnApply assigns the copy over it. Without a type list there is no copy, and the
 * sheet has just its general, export and servers pages.
 */
#include "Dialogs/OptionsDlg.h"

#include "Dialogs/BatchScanningOptionsPage.h"
#include "Dialogs/BatchSeparationOptionsPage.h"
#include "Dialogs/ExportOptionPage.h"
#include "Dialogs/GeneralOptionPage.h"
#include "Dialogs/ImageProcessingOptionsPage.h"
#include "Dialogs/PageSizeCheckingOptionsPage.h"
#include "Dialogs/ScriptsOptionsPage.h"
#include "Dialogs/ServerOptionPage.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchTypes.h"

namespace
{
// The unsorted type has no batch registration parameters for its naming template.
const CRegistrationParams kNoParameters;
} // namespace

COptionsDlg::COptionsDlg(CAppSettings& settings, bool batchTypesLocked, QWidget* parent, CBatchTypes* unsortedTypeList,
                         std::function<void()> updateAllBatchTypes, CScanSupport* scanSupport)
    : CPropertySheet(Messages::Text(QStringLiteral("MSG_PY_OPTIONS_TITLE")), parent), m_types(unsortedTypeList),
      m_updateAllBatchTypes(std::move(updateAllBatchTypes)),
      m_general(new CGeneralOptionPage(settings, batchTypesLocked)), m_export(new CExportOptionPage),
      m_servers(new CServerOptionPage(settings))
{
    AddPage(m_general);
    if (m_types) {
        // Types[0] is the unsorted type. The copy must exist before the pages below are made,
        // because they bind to its fields.
        m_unsorted = std::make_unique<CBatchType>(*m_types->Types[0]);
        CBatchType& copy = *m_unsorted;
        if (scanSupport)
            AddPage(new CBatchScanningOptionsPage(copy.ScanSource, *scanSupport, m_types->GetHost()));
        AddPage(new CBatchSeparationOptionsPage(copy.Separation, kNoParameters));
        AddPage(new CImageProcessingOptionsPage(copy.ImageProcessing));
        AddPage(new CPageSizeCheckingOptionsPage(copy.PageSizeChecking));
        AddPage(new CScriptsOptionsPage(copy, m_types->GetHost()));
    }
    AddPage(m_export);
    AddPage(m_servers);
    // Loading comes last, when the sheet has its full set of pages.
    LoadPages();
}

// Members are destroyed before base classes, so pages left to the base class would outlive
// m_unsorted.
COptionsDlg::~COptionsDlg()
{
    // The pages go first: they refer to the copy.
    for (CPropertyPage* page : GetPages())
        delete page;
}

void COptionsDlg::OnApply()
{
    if (!m_unsorted)
        return;
    CBatchType& unsorted = *m_types->Types[0];
    unsorted = *m_unsorted;
    // Set after the assignment, so that the copy's own flag cannot replace it; the callback then
    // sees the finished type.
    unsorted.Modified = true;
    if (m_updateAllBatchTypes)
        m_updateAllBatchTypes();
}

/*
 * Turns a property sheet into a step-by-step wizard over a working copy of the batch type.
 * ShowPage is the one place that changes step: it records the page as shown, sets the header and
 * switches the buttons. Next validates before moving on, while Finish applies the shown pages
 * together and closes the dialog. The page list and the header list run in parallel, so one index
 * serves both.
 */
#include "Dialogs/BatchTypeWizard.h"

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
#include "Workspace/BatchTypes/BatchTypesExchange.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

CBatchTypeWizard::CBatchTypeWizard(CBatchType& target, const CBatchTypes& list, QWidget* parent,
                                   CScanSupport* scanSupport)
    : CPropertySheet(Messages::Text(u"MSG_PY_BATCH_TYPE_WIZARD"_s), parent), m_target(target), m_copy(target),
      m_list(list), m_header(new QLabel(this)), m_back(new QPushButton(Messages::Text(u"MSG_PY_WIZARD_BACK"_s), this)),
      m_next(new QPushButton(Messages::Text(u"MSG_PY_WIZARD_NEXT"_s), this)),
      m_finish(new QPushButton(Messages::Text(u"MSG_PY_WIZARD_FINISH"_s), this))
{
    HideTabs();
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    if (auto* layout = qobject_cast<QBoxLayout*>(this->layout()))
        layout->insertWidget(0, m_header);
    QDialogButtonBox* buttons = GetButtonBox();
    // The sheet's own OK goes because Finish takes its place. Buttons with ActionRole emit neither
    // accepted nor rejected from the box, so the three new ones do only what the connections below
    // give them.
    buttons->removeButton(buttons->button(QDialogButtonBox::Ok));
    buttons->addButton(m_back, QDialogButtonBox::ActionRole);
    buttons->addButton(m_next, QDialogButtonBox::ActionRole);
    buttons->addButton(m_finish, QDialogButtonBox::ActionRole);
    connect(m_back, &QPushButton::clicked, this, [this] { Back(); });
    connect(m_next, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { Finish(); });

    if (scanSupport) {
        m_scanning = new CBatchScanningOptionsPage(m_copy.ScanSource, *scanSupport, list.GetHost());
        AddWizardPage(m_scanning, "MSG_PY_WIZ_BATCH_TYPE_SCANNER_SOURCE_OPTIONS");
    }
    AddWizardPage(new CBatchSeparationOptionsPage(m_copy.Separation, m_copy.RegistrationParameters),
                  "MSG_PY_WIZ_BATCH_TYPE_SEPARATION_OPTIONS");
    AddWizardPage(new CImageProcessingOptionsPage(m_copy.ImageProcessing),
                  "MSG_PY_WIZ_BATCH_TYPE_IMAGE_PROCESSING_PAGE");
    auto* exportPage = new CBatchExportOptionsPage(m_copy);
    AddWizardPage(exportPage, "MSG_PY_WIZ_BATCH_TYPE_EXPORT_OPTIONS_PAGE");
    AddWizardPage(new CScriptsOptionsPage(m_copy, list.GetHost()), "MSG_PY_WIZ_SCRIPTS_PAGE");
    auto* batchParams =
        new CBatchRegParamsPage(m_copy.RegistrationParameters, m_copy.Separation.BatchNamingSchema, false);
    AddWizardPage(batchParams, "MSG_PY_WIZ_BATCH_TYPE_REG_PARAMS_PAGE");
    connect(exportPage, &CBatchExportOptionsPage::RegParamsReplaced, batchParams, &CBatchRegParamsPage::Reload);
    AddWizardPage(
        new CBatchRegParamsPage(m_copy.DocumentRegistrationParameters, m_copy.Separation.DocumentNamingSchema, true),
        "MSG_PY_WIZ_BATCH_TYPE_DOC_REG_PARAMS_PAGE");
    AddWizardPage(new CPageSizeCheckingOptionsPage(m_copy.PageSizeChecking), "MSG_PY_WIZ_BATCH_TYPE_SIZE_CONTROL_PAGE");
    // Added last so that the scan source has been chosen by the time a name is suggested from it.
    m_namePage = new CBatchTypeGeneralPage(m_copy, list);
    AddWizardPage(m_namePage, "MSG_PY_WIZ_BATCH_TYPE_NAME_PAGE");
    // Needs every page in place, and comes before the first ShowPage so that the page appears with
    // its values filled in.
    LoadPages();
    ShowPage(0);
}

// Keeps m_headers in step with the sheet's pages. A page added through AddPage alone would shift
// the headers of all pages after it.
void CBatchTypeWizard::AddWizardPage(CPropertyPage* page, const char* headerId)
{
    AddPage(page);
    m_headers.push_back(Messages::Text(QString::fromLatin1(headerId)));
}

QString CBatchTypeWizard::GetHeaderText() const
{
    return m_header->text();
}

// The index must be below the page count; it is used unchecked, and the callers do the bounds
// test. A page enters m_shown once, however often the operator returns to it.
void CBatchTypeWizard::ShowPage(size_t index)
{
    m_index = index;
    CPropertyPage* page = GetPages()[index];
    if (std::find(m_shown.begin(), m_shown.end(), page) == m_shown.end())
        m_shown.push_back(page);
    // The name follows the chosen source until the operator types one.
    if (page == m_namePage)
        m_namePage->SuggestName(
            SuggestBatchTypeName(m_list, m_scanning ? m_scanning->GetChosenSource() : m_copy.ScanSource));
    SetActivePage(page);
    m_header->setText(m_headers[index]);
    // With nine pages, index 8 gives 8 + 1 == 9, so Next is disabled and Finish becomes the
    // enabled default button; at index 7 it is the other way round.
    const bool last = index + 1 == GetPages().size();
    m_back->setEnabled(index > 0);
    m_next->setEnabled(!last);
    m_finish->setEnabled(last);
    m_finish->setDefault(last);
    m_next->setDefault(!last);
}

void CBatchTypeWizard::Next()
{
    // The bounds test comes first, so on the last page nothing is validated and the call has no
    // effect. A page that fails validation stays in front.
    if (m_index + 1 < GetPages().size() && GetPages()[m_index]->Validate())
        ShowPage(m_index + 1);
}

// Leaves the current page without validating it, so half-filled values don't hold the operator
// there.
void CBatchTypeWizard::Back()
{
    if (m_index > 0)
        ShowPage(m_index - 1);
}

bool CBatchTypeWizard::Finish()
{
    // The pages in the order they come, as far as they were shown.
    std::vector<CPropertyPage*> shown;
    // m_shown is in order of first display, so walking the sheet's pages instead gives ApplyPages
    // the sheet's order. Pages that were never shown are left out and their part of the copy keeps
    // its prepared values.
    for (CPropertyPage* page : GetPages()) {
        if (std::find(m_shown.begin(), m_shown.end(), page) != m_shown.end())
            shown.push_back(page);
    }
    if (!ApplyPages(shown)) {
        // On refusal the index is taken again from the sheet's active page, and ShowPage then
        // brings the header and the buttons in line with it.
        const auto pages = GetPages();
        m_index = size_t(std::find(pages.begin(), pages.end(), GetActivePage()) - pages.begin());
        ShowPage(m_index);
        return false;
    }
    // The base class is called by name because this class's accept would, on the last page, call
    // Finish again without end.
    QDialog::accept();
    return true;
}

// Overridden so that an accept arriving before the last page moves one step forward instead of
// closing the dialog.
void CBatchTypeWizard::accept()
{
    if (m_index + 1 < GetPages().size())
        Next();
    else
        Finish();
}

void CBatchTypeWizard::OnApply()
{
    m_target = m_copy;
}

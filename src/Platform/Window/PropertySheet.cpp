/*
 * Builds a dialog of tabbed pages with OK and Cancel, and runs the data exchange of its pages.
 * LoadPages fills the controls; OK leads through accept to Apply, and the dialog closes only if
 * that succeeds. ApplyPages goes over the pages in three rounds, validating, saving and then
 * calling OnApply, so no page saves before all have been validated. CPageDialog reduces this to
 * one page without tabs.
 */
#include "Platform/Window/PropertySheet.h"

#include <QDialogButtonBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
}

bool CPropertyPage::UpdateData(bool save)
{
    const bool done =
        CDataExchange::UpdateData(this, save, [this](CDataExchange& exchange) { DoDataExchange(exchange); });
    // Called only after the load pass, when the controls already show the data.
    if (!save)
        UpdateControls();
    return done;
}

bool CPropertyPage::Validate()
{
    return CDataExchange::RunPass(this, CDataExchange::ValidateControls,
                                  [this](CDataExchange& exchange) { DoDataExchange(exchange); });
}

// Checks no ranges and drops the result of the pass, so Validate has to succeed first.
void CPropertyPage::Save()
{
    CDataExchange::RunPass(this, CDataExchange::SaveControls,
                           [this](CDataExchange& exchange) { DoDataExchange(exchange); });
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &CPropertySheet::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &CPropertySheet::reject);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    m_tabs->addTab(page, page->GetTitle());
    // Hides the bar again after a tab is added, so HideTabs may be called before the pages are
    // added, as CPageDialog does.
    if (m_tabsHidden)
        m_tabs->tabBar()->hide();
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    return qobject_cast<CPropertyPage*>(m_tabs->currentWidget());
}

void CPropertySheet::SetActivePage(CPropertyPage* page)
{
    m_tabs->setCurrentWidget(page);
}

void CPropertySheet::HideTabs()
{
    m_tabsHidden = true;
    m_tabs->tabBar()->hide();
    m_tabs->setDocumentMode(true);
}

void CPropertySheet::LoadPages()
{
    for (CPropertyPage* page : m_pages)
        page->UpdateData(false);
}

bool CPropertySheet::Apply()
{
    return ApplyPages(m_pages);
}

bool CPropertySheet::ApplyPages(const std::vector<CPropertyPage*>& pages)
{
    // Validation brings each page to the front. The operator's page returns once all are accepted;
    // after a refusal the refused page stays in front.
    CPropertyPage* const active = GetActivePage();
    for (CPropertyPage* page : pages) {
        // Shown first, so that a refused control can take the focus.
        SetActivePage(page);
        if (!page->Validate())
            return false;
    }
    SetActivePage(active);
    for (CPropertyPage* page : pages)
        page->Save();
    for (CPropertyPage* page : pages) {
        // All pages have saved by now, so a refusal here keeps the dialog open but does not take
        // the saved values back.
        if (!page->OnApply()) {
            SetActivePage(page);
            return false;
        }
    }
    OnApply();
    return true;
}

void CPropertySheet::accept()
{
    if (Apply())
        QDialog::accept();
}

CPageDialog::CPageDialog(CPropertyPage* page, QWidget* parent) : CPropertySheet(page->GetTitle(), parent)
{
    HideTabs();
    AddPage(page);
    LoadPages();
}

/*
 * Hosts option parts on one page and passes the page's load, exchange, apply and update calls on
 * to them. The page owns the parts, and their controls live in widgets of its layout.
 * COptionsDialog wraps such a page in a sheet with its tabs hidden.
 */
#include "Dialogs/OptionsForm.h"

#include "Platform/Objects/Messages.h"

#include <QVBoxLayout>

COptionsPage::COptionsPage(const CUnicodeString& titleId, QWidget* parent)
    : CPropertyPage(Messages::Format(titleId, {}), parent), m_layout(new QVBoxLayout(this))
{
    m_layout->addStretch();
}

void COptionsPage::AddPart(std::unique_ptr<IOptionsControls> controls)
{
    auto* area = new QWidget(this);
    // The constructor's stretch stays the last layout item: with two parts the count is 3, so a
    // third goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, area);
    controls->CreateControls(this, area);
    m_parts.push_back(std::move(controls));
}

void COptionsPage::Load()
{
    for (const auto& part : m_parts)
        part->LoadData();
    UpdateData(false);
}

void COptionsPage::DoDataExchange(CDataExchange& exchange)
{
    for (const auto& part : m_parts)
        part->DoDataExchange(exchange);
}

bool COptionsPage::OnApply()
{
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part)
        (*part)->SaveData();
    return true;
}

void COptionsPage::UpdateControls()
{
    for (const auto& part : m_parts)
        part->DoUpdateUI();
}

COptionsDialog::COptionsDialog(const CUnicodeString& titleId, QWidget* parent)
    : CPropertySheet(Messages::Format(titleId, {}), parent), m_page(new COptionsPage(titleId))
{
    HideTabs();
    AddPage(m_page);
}

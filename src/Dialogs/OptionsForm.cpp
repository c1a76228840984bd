#include "Dialogs/OptionsForm.h"

#include "Platform/Objects/Messages.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

void COptionsForm::Add(std::unique_ptr<IOptionsControls> controls, QBoxLayout* layout)
{
    auto* area = new QWidget(m_form);
    layout->insertWidget(layout->count() - 1, area);
    controls->CreateControls(m_form, area);
    m_parts.push_back(std::move(controls));
}

void COptionsForm::Load()
{
    for (const auto& part : m_parts)
        part->LoadData();
    CDataExchange::UpdateData(m_form, false, [this](CDataExchange& exchange) { Exchange(exchange); });
    UpdateUI();
}

bool COptionsForm::Validate()
{
    return CDataExchange::RunPass(m_form, CDataExchange::ValidateControls,
                                  [this](CDataExchange& exchange) { Exchange(exchange); });
}

void COptionsForm::Commit()
{
    CDataExchange::RunPass(m_form, CDataExchange::SaveControls,
                           [this](CDataExchange& exchange) { Exchange(exchange); });
    for (auto part = m_parts.rbegin(); part != m_parts.rend(); ++part)
        (*part)->SaveData();
}

void COptionsForm::UpdateUI()
{
    for (const auto& part : m_parts)
        part->DoUpdateUI();
}

void COptionsForm::Exchange(CDataExchange& exchange)
{
    for (const auto& part : m_parts)
        part->DoDataExchange(exchange);
}

COptionsDialog::COptionsDialog(const CUnicodeString& titleId, QWidget* parent)
    : QDialog(parent), m_form(this)
{
    setWindowTitle(Messages::Format(titleId, {}));
    m_layout = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(buttons);
}

void COptionsDialog::accept()
{
    if (m_form.Save())
        QDialog::accept();
}

COptionsPage::COptionsPage(const CUnicodeString& titleId, QWidget* parent)
    : QWidget(parent), m_title(Messages::Format(titleId, {})), m_form(this)
{
    m_layout = new QVBoxLayout(this);
    m_layout->addStretch();
}

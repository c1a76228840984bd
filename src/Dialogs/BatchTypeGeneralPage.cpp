/*
 * Exchanges a batch type's name and description with two edits, checks the name against the list
 * of types, and accepts suggested names from outside until the operator has typed one.
 */
#include "Dialogs/BatchTypeGeneralPage.h"

#include "Workspace/BatchTypes/BatchTypes.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

CBatchTypeGeneralPage::CBatchTypeGeneralPage(CBatchType& type, const CBatchTypes& list, QWidget* parent)
    : CPropertyPage(tr("General"), parent), m_type(type), m_list(list)
{
    auto* name = new QLineEdit(this);
    auto* description = new QPlainTextEdit(this);
    description->setTabChangesFocus(true);
    SetControlId(name, NameId);
    SetControlId(description, DescriptionId);
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Name:"), name);
    layout->addRow(tr("Description:"), description);
}

void CBatchTypeGeneralPage::DoDataExchange(CDataExchange& exchange)
{
    auto* name = qobject_cast<QLineEdit*>(exchange.PrepareCtrl(NameId));
    auto* description = qobject_cast<QPlainTextEdit*>(exchange.PrepareCtrl(DescriptionId));
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls:
        name->setText(m_type.Name);
        description->setPlainText(m_type.Description);
        break;
    case CDataExchange::ValidateControls:
        // The type's present name goes along with the typed one, so the check can tell keeping a
        // name from taking another type's.
        if (!IsBatchTypeNameAcceptable(m_list, name->text(), m_type.Name))
            exchange.Fail(QStringLiteral("MSG_PY_BATCH_TYPE_NAME_IS_BAD"), {}, NameId);
        break;
    case CDataExchange::SaveControls:
        // Must come before the assignments, after which the edits and the type could no longer be
        // compared.
        if (name->text() != m_type.Name || description->toPlainText() != m_type.Description)
            m_type.Modified = true;
        m_type.Name = name->text().trimmed();
        m_type.Description = description->toPlainText().trimmed();
        break;
    default:
        break;
    }
}

// The box is overwritten only while it still holds the last suggestion, which is empty at first.
// If "A" was suggested, "B" replaces it; if the operator has typed "X" meanwhile, "B" is ignored.
void CBatchTypeGeneralPage::SuggestName(const CUnicodeString& suggestion)
{
    auto* name = qobject_cast<QLineEdit*>(CDataExchange(this, CDataExchange::LoadControls).PrepareCtrl(NameId));
    if (name->text() != m_lastSuggestion || suggestion == m_lastSuggestion)
        return;
    m_lastSuggestion = suggestion;
    name->setText(suggestion);
}

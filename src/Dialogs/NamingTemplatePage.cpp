/*
 * Edits a naming template in a text box and keeps a list of tickable registration parameters in
 * step with it. Typing runs FollowText, which sets the ticks from the tags found in the text;
 * ticking runs FollowParameterChecks, which inserts or removes the tag. Both compare or update
 * m_parameterTicked, the last known ticks, and this keeps them from answering each other
 * endlessly. The template is the caller's string and is written only in a save pass.
 */
#include "Dialogs/NamingTemplatePage.h"

#include "Dialogs/InsertOrRemoveTag.h"
#include "Workspace/Items/ItemNames.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

CNamingTemplatePage::CNamingTemplatePage(const CUnicodeString& title, CUnicodeString& namingTemplate, int editId,
                                         const std::vector<TagButton>& tags, TCheck check,
                                         const CRegistrationParams* parameters)
    : CPropertyPage(title), m_template(namingTemplate), m_editId(editId), m_check(std::move(check)),
      m_edit(new QLineEdit(this)), m_tagButtons(new CTagButtons(m_edit, tags, this))
{
    SetControlId(m_edit, editId);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Template:"), this));
    layout->addWidget(m_edit);
    layout->addLayout(m_tagButtons->GetLayout());
    if (parameters) {
        m_parameters = new QListWidget(this);
        SetControlId(m_parameters, ParametersId);
        for (int32_t i = 0; i < parameters->GetSize(); ++i) {
            auto* item = new QListWidgetItem((*parameters)[i].Name, m_parameters);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        // Without parameters this stays empty, so the loops of FollowText and
        // FollowParameterChecks do not reach m_parameters.
        m_parameterTicked.assign(size_t(parameters->GetSize()), false);
        layout->addWidget(new QLabel(tr("Registration parameters:"), this));
        layout->addWidget(m_parameters);
        // Connected after filling, since the set-up of the items would also emit itemChanged.
        connect(m_parameters, &QListWidget::itemChanged, this, [this] { FollowParameterChecks(); });
    }
    connect(m_edit, &QLineEdit::textChanged, this, [this] { FollowText(); });
}

void CNamingTemplatePage::FollowText()
{
    const CUnicodeString text = m_edit->text();
    for (size_t i = 0; i < m_parameterTicked.size(); ++i) {
        // The flag is set before the tick, because setCheckState can emit itemChanged and
        // FollowParameterChecks must then find both equal. Tags count from 1, so row 0 looks for
        // the tag of parameter 1.
        m_parameterTicked[i] = text.contains(FormatRegParamTag(int32_t(i) + 1));
        m_parameters->item(int(i))->setCheckState(m_parameterTicked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void CNamingTemplatePage::FollowParameterChecks()
{
    for (size_t i = 0; i < m_parameterTicked.size(); ++i) {
        const bool ticked = m_parameters->item(int(i))->checkState() == Qt::Checked;
        if (ticked == m_parameterTicked[i])
            continue;
        // Marks the change as handled before the text is edited. Ticking row 2 inserts the tag of
        // parameter 3; the text change runs FollowText, which finds the tag and confirms the tick,
        // so it is not inserted twice.
        m_parameterTicked[i] = ticked;
        InsertOrRemoveTag(m_edit, FormatRegParamTag(int32_t(i) + 1), !ticked);
    }
}

void CNamingTemplatePage::DoDataExchange(CDataExchange& exchange)
{
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls:
        m_edit->setText(m_template);
        // setText emits no textChanged when the box already holds the same text, such as an empty
        // template, so the ticks are set here in any case.
        FollowText();
        break;
    case CDataExchange::ValidateControls:
        // No value from the check means the template is accepted. The check gets the text as
        // typed; spaces at the ends are removed only on saving.
        if (const std::optional<CUnicodeString> refusal = m_check(m_edit->text()))
            exchange.FailWithText(*refusal, m_editId);
        break;
    case CDataExchange::SaveControls:
        m_template = m_edit->text().trimmed();
        break;
    default:
        break;
    }
}

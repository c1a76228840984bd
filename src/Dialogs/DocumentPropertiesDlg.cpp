/*
 * Shows and edits the properties of one document through a working copy. The dialog reads them
 * into m_values, both pages are built on that copy, and OnApply hands it to
 * StoreDocumentProperties. On the general page DoDataExchange moves the name and priority both
 * ways, while batch, number and contents are filled in on loading alone. A QVDocumentID other than
 * -1 disables the name and the priority.
 */
#include "Dialogs/DocumentPropertiesDlg.h"

#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/ItemPropertiesRegParamsPage.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Items/Document.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

CDocumentPropertiesGeneralPage::CDocumentPropertiesGeneralPage(CDocument& document, CItemPropertiesValues& values)
    : CPropertyPage(Messages::Text(u"MSG_PY_PROP_GENERAL_TAB"_s)), m_document(document), m_values(values)
{
    using namespace ItemPropertiesId;
    auto* form = new QFormLayout(this);
    m_name = AddNameRow(form, Name);
    m_batchName = AddValueRow(form, u"MSG_PY_PROP_BATCH_LABEL"_s, BatchName);
    m_number = AddValueRow(form, u"MSG_PY_PROP_DOCUMENT_NUMBER_LABEL"_s, Number);
    m_contents = AddValueRow(form, u"MSG_PY_PROP_CONTENTS_LABEL"_s, Contents);
    m_priority = new QComboBox(this);
    SetControlId(m_priority, Priority);
    FillPriorityList(m_priority);
    form->addRow(Messages::Text(u"MSG_PY_PROP_PRIORITY_LABEL"_s), m_priority);
}

void CDocumentPropertiesGeneralPage::DoDataExchange(CDataExchange& exchange)
{
    using namespace ItemPropertiesId;
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls: {
        m_name->setText(m_values.Name);
        m_batchName->setText(m_document.GetBatch()->GetName());
        // The index counts from 0 and the shown number from 1, so index 0 reads as document 1.
        m_number->setText(QString::number(m_document.GetIndexInBatch() + 1));
        // Pages are counted by walking the sibling chain; a document without pages gives 0.
        int32_t pages = 0;
        for (const CWorkspaceItem* page = m_document.First(); page; page = page->Next())
            ++pages;
        m_contents->setText(ContentsText(pages));
        break;
    }
    case CDataExchange::ValidateControls:
        // A document of the data-capture server keeps its name; its box shows the template's.
        if (m_document.QVDocumentID == -1)
            ValidateItemName(exchange, m_document, m_name);
        break;
    case CDataExchange::SaveControls:
        m_values.Name = m_name->text().trimmed();
        break;
    default:
        break;
    }
    // Stands outside the switch because the priority takes part in loading, validating and saving
    // alike.
    exchange.ItemValue(Priority, m_values.Priority);
}

void CDocumentPropertiesGeneralPage::UpdateControls()
{
    const bool ownDocument = m_document.QVDocumentID == -1;
    m_name->setEnabled(ownDocument);
    m_priority->setEnabled(ownDocument);
}

CDocumentPropertiesDlg::CDocumentPropertiesDlg(CDocument* document, QWidget* parent)
    : CItemPropertiesSheet(Messages::Text(u"MSG_PY_DOCUMENT_PROPERTIES_STRING"_s), parent), m_document(*[document] {
          // The assertion sits in the initializer so that it runs before ReadItemProperties
          // dereferences the pointer; this depends on m_document being declared before m_values.
          PY_ASSERT(document);
          return document;
      }()),
      m_values(ReadItemProperties(*document))
{
    // Both pages refer into m_values, which is already filled at this point; LoadPages follows
    // once both have been added.
    m_generalPage = new CDocumentPropertiesGeneralPage(m_document, m_values);
    m_regParamsPage = new CItemPropertiesRegParamsPage(&m_values.Params);
    AddPage(m_generalPage);
    AddPage(m_regParamsPage);
    resize(520, 400);
    LoadPages();
}

void CDocumentPropertiesDlg::SaveRegParamsPage()
{
    m_regParamsPage->SaveParams();
}

void CDocumentPropertiesDlg::OnApply()
{
    StoreDocumentProperties(m_document, m_values);
}

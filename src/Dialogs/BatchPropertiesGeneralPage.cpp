/*
 * Shows a batch's general facts and edits its name, type and priority. Edits go to the sheet's
 * shared values, not to the batch, while the page keeps the chosen type in m_typeUID until it is
 * saved. Choosing another type replaces the registration values at once and has the sheet show
 * them on their own page.
 */
#include "Dialogs/BatchPropertiesGeneralPage.h"

#include "Dialogs/BatchPropertiesDlg.h"
#include "Dialogs/ItemPropertiesControls.h"
#include "Dialogs/SelectBatchTypeDlg.h"
#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Window/DataExchange.h"
#include "Workspace/ApplicationShell.h"
#include "Workspace/Items/Batch.h"
#include "Workspace/Workspace.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace
{
bool BatchTypesLocked()
{
    // Without an application shell the types count as unlocked.
    return HasApplicationShell() && GetApplicationShell().AreBatchTypesLocked();
}
} // namespace

CBatchPropertiesGeneralPage::CBatchPropertiesGeneralPage(CBatchPropertiesDlg& sheet, CBatch& batch,
                                                         CItemPropertiesValues& values, const YesNoQuestion& ask)
    : CPropertyPage(Messages::Text(u"MSG_PY_PROP_GENERAL_TAB"_s)), m_sheet(sheet), m_batch(batch), m_values(values),
      m_ask(ask), m_typeUID(values.TypeUID)
{
    using namespace ItemPropertiesId;
    auto* form = new QFormLayout(this);
    m_name = AddNameRow(form, Name);
    m_typeName = new QLabel(this);
    SetControlId(m_typeName, TypeName);
    m_changeType = new QPushButton(Messages::Text(u"MSG_PY_PROP_CHANGE_TYPE_BUTTON"_s), this);
    SetControlId(m_changeType, ChangeType);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(m_typeName, 1);
    typeRow->addWidget(m_changeType);
    form->addRow(Messages::Text(u"MSG_PY_PROP_BATCH_TYPE_LABEL"_s), typeRow);
    m_priority = new QComboBox(this);
    SetControlId(m_priority, Priority);
    FillPriorityList(m_priority);
    form->addRow(Messages::Text(u"MSG_PY_PROP_PRIORITY_LABEL"_s), m_priority);
    m_contents = AddValueRow(form, u"MSG_PY_PROP_CONTENTS_LABEL"_s, Contents);
    m_destination = AddValueRow(form, u"MSG_PY_PROP_EXPORTED_TO_LABEL"_s, ItemPropertiesId::ExportDestination);
    m_time = AddValueRow(form, u"MSG_PY_PROP_EXPORT_TIME_LABEL"_s, ExportTime);
    connect(m_changeType, &QPushButton::clicked, this, [this] { ChooseBatchType(); });
}

void CBatchPropertiesGeneralPage::RefreshExportInfo()
{
    // Read from the batch itself, not from the edited values, so an export's progress can be shown
    // without disturbing the name or type being edited.
    m_destination->setText(GetExportDestinationCaption(m_batch.ExportResult, nullptr, 0));
    m_time->setText(m_batch.ExportTime);
}

void CBatchPropertiesGeneralPage::DoDataExchange(CDataExchange& exchange)
{
    using namespace ItemPropertiesId;
    switch (exchange.GetStatus()) {
    case CDataExchange::LoadControls:
        m_name->setText(m_values.Name);
        // Shows the type chosen on the page, which may differ from the batch's own until OK.
        m_typeName->setText(GetBatchTypeDisplayName(m_batch.GetWorkspace(), m_typeUID));
        m_contents->setText(ContentsText(m_batch.GetPageCount(), m_batch.GetDocumentCount()));
        RefreshExportInfo();
        break;
    case CDataExchange::ValidateControls: {
        // The name is checked first, so the question about lost values comes only after a valid
        // name. It is asked only when the chosen type would drop document values, and a No throws,
        // which skips the rest of the exchange here.
        ValidateItemName(exchange, m_batch, m_name);
        // The documents' values are lost with the old type: the operator decides.
        if (TypeChangeDropsDocumentValues(m_batch, m_typeUID) &&
            !AskYesNo(m_ask, this, Messages::Text(u"MSG_PY_TYPE_CHANGE_DROPS_DOCUMENT_VALUES"_s)))
            ThrowUserCancel();
        break;
    }
    case CDataExchange::SaveControls:
        // Spaces around the name are dropped on saving; " Batch 7 " is stored as "Batch 7".
        m_values.Name = m_name->text().trimmed();
        m_values.TypeUID = m_typeUID;
        break;
    default:
        break;
    }
    // Stands outside the switch so that the priority is exchanged in every status, unless
    // validation has thrown.
    exchange.ItemValue(Priority, m_values.Priority);
}

void CBatchPropertiesGeneralPage::UpdateControls()
{
    // A batch with any other QVTaskID keeps its name, type and priority: all three controls are
    // disabled.
    const bool ownBatch = m_batch.QVTaskID == -1;
    const CWorkspace& workspace = m_batch.GetWorkspace();
    const bool typesLocked = BatchTypesLocked() && m_batch.HasChildren();
    // Changing needs at least two types to choose from. Locked types block it only for a batch
    // with children, so an empty batch can still change its type.
    m_changeType->setEnabled(workspace.BatchTypes.Types.GetSize() >= 2 && !typesLocked && ownBatch);
    m_priority->setEnabled(ownBatch);
    m_name->setEnabled(ownBatch);
}

void CBatchPropertiesGeneralPage::SetBatchType(const CUnicodeString& typeUID)
{
    // Choosing the same type again must not discard the registration values already edited.
    if (typeUID == m_typeUID)
        return;
    m_typeUID = typeUID;
    m_typeName->setText(GetBatchTypeDisplayName(m_batch.GetWorkspace(), m_typeUID));
    // The new parameters must be in the shared values before the refresh, because the registration
    // page reads them from there.
    m_values.Params = MakeTypeRegParams(m_batch.GetWorkspace(), m_typeUID, false);
    m_sheet.RefreshRegParamsPage();
}

void CBatchPropertiesGeneralPage::ChooseBatchType()
{
    CSelectBatchTypeDlg chooser(m_batch.GetWorkspace().BatchTypes, BatchTypesLocked(), m_typeUID, this);
    if (chooser.exec() == QDialog::Accepted)
        SetBatchType(chooser.GetUID());
}

/*
 * Builds a combo box of batch types whose item data carries each type's UID, so the visible name
 * serves only for picking. The constructor fills the list and selects the given UID, and accept()
 * copies the chosen item's UID into m_uid, where GetUID() reads it.
 */
#include "Dialogs/SelectBatchTypeDlg.h"

#include "Dialogs/ScanDialogControls.h"
#include "Platform/Objects/Messages.h"
#include "Workspace/BatchTypes/BatchType.h"
#include "Workspace/BatchTypes/BatchTypes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CSelectBatchTypeDlg::CSelectBatchTypeDlg(const CBatchTypes& batchTypes, bool batchTypesLocked,
                                         const CUnicodeString& uid, QWidget* parent)
    : QDialog(parent), m_uid(uid)
{
    setWindowTitle(u"Batch type"_s);
    m_list = new QComboBox(this);
    if (!batchTypesLocked && batchTypes.Types.GetSize() > 0)
        m_list->addItem(Messages::Text(u"MSG_PY_UNSORTED_BATCH_TYPE_NAME"_s), batchTypes.Types[0]->UID);
    int selected = -1;
    // Entry 0 of the types is the unsorted one handled above, so the named types start at 1.
    for (int32_t index = 1; index < batchTypes.Types.GetSize(); ++index) {
        const CBatchType* type = batchTypes.Types[index];
        // The combo position is taken before the item is added and differs from index when the
        // unsorted type is left out: type 2 lands at position 2 when unlocked, but at 1 when
        // locked.
        if (selected < 0 && type->UID == uid)
            selected = m_list->count();
        m_list->addItem(type->Name, type->UID);
    }
    m_list->setCurrentIndex(selected >= 0 ? selected : (m_list->count() > 0 ? 0 : -1));
    SetDroppedWidth(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Batch type:"_s, this));
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void CSelectBatchTypeDlg::accept()
{
    // With an empty list nothing is current, and OK leaves the UID given.
    if (m_list->currentIndex() >= 0)
        m_uid = m_list->currentData().toString();
    QDialog::accept();
}

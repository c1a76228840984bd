#pragma once

#include "Dialogs/ItemPropertiesControls.h"
#include "Platform/Window/PropertySheet.h"
#include "Shell/ItemProperties.h"

class CBatch;
class CBatchPropertiesDlg;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The general page of the batch property sheet: name, batch type, priority, contents and the last export.
class CBatchPropertiesGeneralPage : public CPropertyPage
{
public:
    CBatchPropertiesGeneralPage(CBatchPropertiesDlg& sheet, CBatch& batch, CItemPropertiesValues& values,
                                const YesNoQuestion& ask);

    // Shows the batch's last export destination and time again.
    void RefreshExportInfo();
    // Another batch type for the batch: its values replace the ones edited (nothing reaches the batch before OK).
    void SetBatchType(const CUnicodeString& typeUID);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    void ChooseBatchType();

    CBatchPropertiesDlg& m_sheet;
    CBatch& m_batch;
    CItemPropertiesValues& m_values;
    YesNoQuestion m_ask;
    // The batch type chosen on the page.
    CUnicodeString m_typeUID;
    QLineEdit* m_name;
    QLabel* m_typeName;
    QPushButton* m_changeType;
    QComboBox* m_priority;
    QLabel* m_contents;
    QLabel* m_destination;
    QLabel* m_time;
};

#pragma once

#include "Dialogs/ItemPropertiesSheet.h"
#include "Shell/ItemProperties.h"

class CDocument;
class CItemPropertiesRegParamsPage;
class QComboBox;
class QLabel;
class QLineEdit;

// The general page of the document property sheet: name, batch, number, contents and priority.
class CDocumentPropertiesGeneralPage : public CPropertyPage
{
public:
    CDocumentPropertiesGeneralPage(CDocument& document, CItemPropertiesValues& values);

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    CDocument& m_document;
    CItemPropertiesValues& m_values;
    QLineEdit* m_name;
    QComboBox* m_priority;
    QLabel* m_batchName;
    QLabel* m_number;
    QLabel* m_contents;
};

// The property sheet of a document: its general page and its registration values. OK stores name,
// priority and values as one undo step; Cancel changes nothing.
class CDocumentPropertiesDlg : public CItemPropertiesSheet
{
public:
    CDocumentPropertiesDlg(CDocument* document, QWidget* parent);

    void SaveRegParamsPage();
    const CItemPropertiesValues& GetValues() const { return m_values; }
    CDocumentPropertiesGeneralPage* GetGeneralPage() const { return m_generalPage; }
    CItemPropertiesRegParamsPage* GetRegParamsPage() const { return m_regParamsPage; }

protected:
    void OnApply() override;

private:
    CDocument& m_document;
    CItemPropertiesValues m_values;
    CDocumentPropertiesGeneralPage* m_generalPage;
    CItemPropertiesRegParamsPage* m_regParamsPage;
};

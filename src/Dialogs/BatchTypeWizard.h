#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/BatchType.h"

class CBatchScanningOptionsPage;
class CBatchTypeGeneralPage;
class CBatchTypes;
class CScanSupport;
class QLabel;
class QPushButton;

// Leads the operator through a new batch type, one page per option group, ending with its name, on a copy
// of the prepared type. Next checks the page it leaves; Finish checks and saves every page that was shown,
// then the type takes the copy's values. Cancel leaves the type as it was prepared.
class CBatchTypeWizard : public CPropertySheet
{
    Q_OBJECT
public:
    // Without scan support the wizard has no scanning page.
    CBatchTypeWizard(CBatchType& target, const CBatchTypes& list, QWidget* parent = nullptr,
                     CScanSupport* scanSupport = nullptr);

    void Next();
    void Back();
    // False when a page refused its values (it is shown).
    bool Finish();
    size_t GetPageIndex() const { return m_index; }
    QString GetHeaderText() const;
    // Enter goes on to the next page, or finishes on the last.
    void accept() override;

protected:
    void OnApply() override;

private:
    void AddWizardPage(CPropertyPage* page, const char* headerId);
    void ShowPage(size_t index);

    CBatchType& m_target;
    CBatchType m_copy;
    const CBatchTypes& m_list;
    CBatchScanningOptionsPage* m_scanning = nullptr;
    CBatchTypeGeneralPage* m_namePage = nullptr;
    std::vector<QString> m_headers;
    std::vector<CPropertyPage*> m_shown;
    size_t m_index = 0;
    QLabel* m_header;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
};

#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/BatchType.h"

#include <functional>

class CBatchTypes;
class CScanSupport;

// Edits every setting of one batch type on a copy; OK copies it back, marks the type changed and lets
// the workspace look at its batches again. Cancel leaves the type as it was. A type without a source name
// opens on the scanning page, which a workstation without scan support does not have.
class CBatchTypePropertiesDlg : public CPropertySheet
{
    Q_OBJECT
public:
    // updateAllBatchTypes runs after the type took the copy's values (the workspace's re-evaluation).
    CBatchTypePropertiesDlg(CBatchType& edited, const CBatchTypes& list, std::function<void()> updateAllBatchTypes,
                            QWidget* parent = nullptr, CScanSupport* scanSupport = nullptr);

    const CBatchType& GetWorkingCopy() const { return m_copy; }

protected:
    void OnApply() override;

private:
    CBatchType& m_edited;
    CBatchType m_copy;
    std::function<void()> m_updateAllBatchTypes;
};

#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/BatchType.h"

#include <functional>
#include <memory>

class CAppSettings;
class CBatchTypes;
class CScanSupport;
class CExportOptionPage;
class CGeneralOptionPage;
class CServerOptionPage;

// The workstation's options: general, export and servers pages, and, when a batch-type list is given, the
// pages of its unsorted type between them (scanning with scan support, separation, image processing, page
// size and scripts), edited on a copy. The settings record's fields change when the sheet ends with OK;
// they reach the settings file when the record is saved. The unsorted type then takes the copy, is marked
// changed and updateAllBatchTypes runs.
class COptionsDlg : public CPropertySheet
{
    Q_OBJECT
public:
    COptionsDlg(CAppSettings& settings, bool batchTypesLocked, QWidget* parent = nullptr,
                CBatchTypes* unsortedTypeList = nullptr, std::function<void()> updateAllBatchTypes = {},
                CScanSupport* scanSupport = nullptr);
    ~COptionsDlg() override;

    CGeneralOptionPage* GetGeneralPage() const { return m_general; }
    CExportOptionPage* GetExportPage() const { return m_export; }
    CServerOptionPage* GetServerPage() const { return m_servers; }

protected:
    void OnApply() override;

private:
    CBatchTypes* m_types;
    std::unique_ptr<CBatchType> m_unsorted;
    std::function<void()> m_updateAllBatchTypes;
    CGeneralOptionPage* m_general;
    CExportOptionPage* m_export;
    CServerOptionPage* m_servers;
};

#pragma once

#include "Dialogs/ScriptListCtrl.h"
#include "Platform/Window/PropertySheet.h"

class CBatchType;
class QPushButton;

// The event and toolbar scripts of a batch type in the script list, with new, edit and delete. The script
// editor and the toolbar customisation come with their own dialogs; until then their buttons say so.
class CScriptsOptionsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ListId = 1283,
        NewId = 1284,
        EditId = 1266,
        DeleteId = 1174,
        CustomizeId = 1175,
    };

    explicit CScriptsOptionsPage(CBatchType& type, QWidget* parent = nullptr,
                                 CScriptListCtrl::TNewScript newScript = {}, CScriptListCtrl::TConfirm confirm = {});

    CScriptListCtrl* GetList() const { return m_list; }

    void DoDataExchange(CDataExchange&) override {}
    void UpdateControls() override;

private:
    CScriptListCtrl* m_list;
    QPushButton* m_delete;
};

#pragma once

#include "Dialogs/ScriptListCtrl.h"
#include "Platform/Window/PropertySheet.h"

class CBatchType;
class IBatchTypesHost;
class QPushButton;

// The event and toolbar scripts of a batch type in the script list, with new, edit (in the script editor)
// and delete, and the customisation of its script toolbar, whose bitmap is edited as a copy the type takes
// on save.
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

    CScriptsOptionsPage(CBatchType& type, IBatchTypesHost& host, QWidget* parent = nullptr,
                        CScriptListCtrl::TNewScript newScript = {}, CScriptListCtrl::TConfirm confirm = {});
    ~CScriptsOptionsPage() override;

    CScriptListCtrl* GetList() const { return m_list; }

    int32_t GetBitmapId() const { return m_bitmapId; }
    void OnCustomizeToolbar();
    // While a script's name is being edited they act on the name's text, otherwise on the scripts.
    void OnDelete();
    void OnSelectAll();

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    CBatchType& m_type;
    IBatchTypesHost& m_host;
    // The copy of the toolbar bitmap the page edits; after saving, the type's former one.
    int32_t m_bitmapId;
    QPushButton* m_customize;
    QPushButton* m_edit;
    CScriptListCtrl* m_list;
    QPushButton* m_delete;
};

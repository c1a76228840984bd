#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Options/RegistrationParam.h"

#include <functional>

class CRegistrationParamsEditCtrl;
class QPlainTextEdit;
class QPushButton;

// The registration-parameter definitions of a batch type's batches or documents: added, edited in the
// parameter dialog or in place in the list, and deleted, with the comment of the selected one edited below
// the list. The tags of the naming template follow the parameters they name.
class CBatchRegParamsPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ListId = 1146,
        CommentId = 1029,
        AddId = 1195,
        EditId = 1197,
        DeleteId = 1174,
    };
    // The parameter dialog over the list and the index; true for OK.
    using TParamDialog = std::function<bool(QWidget* parent, CRegistrationParams& list, int32_t index)>;
    // A question with Yes and No; true for Yes.
    using TConfirm = std::function<bool(const CUnicodeString& text)>;

    // Without functions the page runs the parameter dialog and a message box.
    CBatchRegParamsPage(CRegistrationParams& record, CUnicodeString& namingTemplate, bool documents,
                        QWidget* parent = nullptr, TParamDialog paramDialog = {}, TConfirm confirm = {});

    CRegistrationParamsEditCtrl* GetList() const { return m_list; }
    // Shows the record's list again (after something else replaced it).
    void Reload();

    void OnAdd();
    void OnEdit();
    // In the list's open value editor, or with the focus in the comment, they act on that text; while the
    // list of allowed values is open, on nothing; otherwise on the parameters.
    void OnDelete();
    void OnSelectAll();

    void DoDataExchange(CDataExchange& exchange) override;
    void UpdateControls() override;

private:
    // The list's parameters, with the comment box's text, become the page's.
    void TakeListParams();
    // The page's parameters go back to the list, the one at selected (if any) selected.
    void GiveListParams(int32_t selected);

    CRegistrationParams& m_record;
    CUnicodeString& m_template;
    CRegistrationParams m_params;
    TParamDialog m_paramDialog;
    TConfirm m_confirm;
    QPlainTextEdit* m_comment;
    CRegistrationParamsEditCtrl* m_list;
    QPushButton* m_edit;
    QPushButton* m_delete;
};

#pragma once

#include "Dialogs/TagButtons.h"
#include "Platform/Window/PropertySheet.h"
#include "Services/Options/RegistrationParam.h"

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

// A naming template with a button per tag: a ticked button shows that the template holds its tag, ticking
// inserts the tag at the caret and clearing removes every occurrence. A batch template also lists the
// batch registration parameters, ticked while the template holds their tags. OK stores the trimmed
// template once its test name is accepted.
class CNamingTemplatePage : public CPropertyPage
{
    Q_OBJECT
public:
    // The list of registration parameters of a batch template.
    static constexpr int ParametersId = 1211;

    using TagButton = CTagButtons::CTag;
    // Nothing when the template is accepted, else the text that tells why.
    using TCheck = std::function<std::optional<CUnicodeString>(const CUnicodeString& text)>;

    CNamingTemplatePage(const CUnicodeString& title, CUnicodeString& namingTemplate, int editId,
                        const std::vector<TagButton>& tags, TCheck check, const CRegistrationParams* parameters);

    void DoDataExchange(CDataExchange& exchange) override;

private:
    void FollowText();
    void FollowParameterChecks();

    CUnicodeString& m_template;
    int m_editId;
    TCheck m_check;
    QLineEdit* m_edit;
    CTagButtons* m_tagButtons;
    QListWidget* m_parameters = nullptr;
    // Whether the template held each parameter's tag when the list was last brought in line.
    std::vector<bool> m_parameterTicked;
};

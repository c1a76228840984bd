#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Options/RegistrationParam.h"

#include <functional>

// One registration-parameter definition of a list: name, type, comment, required and read-only, and a
// default value (text) or the possible values (drop-down list), which a text file can bring. OK writes the
// definition into the list.
class CRegistrationParamDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        NameId = 1199,
        TypeId = 1221,
        CommentId = 1029,
        RequiredId = 1203,
        ReadOnlyId = 1204,
        ValueId = 1200,
        ValuesId = 1036,
        AddValueId = 1222,
        MoveUpId = 1223,
        MoveDownId = 1224,
        DeleteValueId = 1225,
        ImportId = 1226,
    };
    // The value dialog: true when the operator confirmed the value (edited in place).
    using TValuePrompt =
        std::function<bool(QWidget* parent, CUnicodeString& value, const QSet<CUnicodeString>& others)>;

    // Without a prompt the value dialog runs.
    CRegistrationParamDlg(QWidget* parent, CRegistrationParams& list, int32_t index, TValuePrompt prompt = {});

    // The values of a text file replace the list's (asked first when it has values).
    void ImportValues(const CUnicodeString& path);
};

#pragma once

#include "Services/Options/RegistrationParam.h"

#include <QStringList>

// A registration parameter for a test: with choices it is a drop-down list; its comment names it.
inline CRegistrationParam MakeRegParam(const char* name, bool required = false, bool readOnly = false,
                                       const char* value = "", const QStringList& choices = {})
{
    CRegistrationParam param;
    param.Name = QString::fromUtf8(name);
    param.IsRequired = required;
    param.IsReadOnly = readOnly;
    param.Value = QString::fromUtf8(value);
    param.Comment = param.Name + QStringLiteral(" comment");
    if (!choices.isEmpty()) {
        param.Type = RegistrationParamType::DropdownList;
        for (const QString& choice : choices)
            param.PossibleValues.Add(choice);
    }
    return param;
}

#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Services/Options/RegistrationParam.h"

// The batch naming template: date, time, counter and batch-type tags, and the tags of the batch
// registration parameters.
class CBatchNamingDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        TemplateId = 1122,
        DateTagId = 1123,
        TimeTagId = 1124,
        NumberTagId = 1125,
        BatchTypeTagId = 1126,
    };

    CBatchNamingDlg(QWidget* parent, CUnicodeString& namingTemplate, const CRegistrationParams& parameters);
};

#pragma once

#include "Platform/Window/PropertySheet.h"

// The document naming template: date, time, counter, batch name and barcode value tags.
class CDocumentNamingDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        TemplateId = 1170,
        DateTagId = 1123,
        TimeTagId = 1124,
        NumberTagId = 1125,
        BatchTagId = 1168,
        BarcodeTagId = 1169,
    };

    CDocumentNamingDlg(QWidget* parent, CUnicodeString& namingTemplate);
};

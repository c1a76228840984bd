#pragma once

#include "Platform/Window/PropertySheet.h"

#include <QSet>

// One possible value of a drop-down registration parameter: not empty and none of the other values.
// OK writes the trimmed value.
class CRegParamValueDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        ValueId = 1200,
    };

    CRegParamValueDlg(QWidget* parent, CUnicodeString& value, const QSet<CUnicodeString>& others);
};

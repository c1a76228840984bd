#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/BatchTypes.h"

// What an export of batch types writes: all types or the selected ones, and with or without a password.
class CExportBatchTypeDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        AllId = 1205,
        SelectedId = 1206,
        ProtectId = 1208,
        PasswordId = 1103,
        RepeatId = 1209,
    };
    struct CResult
    {
        bool ExportAll = true;
        // The built-in default unless a password protects the file.
        CUnicodeString Password = DefaultBatchTypesPassword;
    };

    CExportBatchTypeDlg(QWidget* parent, bool hasSelection);
    const CResult& GetResult() const { return m_result; }

private:
    CResult m_result;
};

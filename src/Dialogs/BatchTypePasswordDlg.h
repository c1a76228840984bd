#pragma once

#include "Platform/Window/PropertySheet.h"

class CWorkspace;

// Asks for the batch types' password; OK only with exactly the expected one.
class CBatchTypePasswordDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        PasswordId = 1103,
    };

    CBatchTypePasswordDlg(const CUnicodeString& expected, QWidget* parent = nullptr);
};

// Asks for the list's password and, when it is given, unlocks the batch types for the rest of the run;
// false when the operator cancelled.
bool AskBatchTypesPassword(QWidget* parent, CWorkspace& workspace);

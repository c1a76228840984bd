#pragma once

#include "Platform/Window/PropertySheet.h"
#include "Workspace/BatchTypes/BatchTypeScript.h"

// A new script of a batch type: a name no other script has, and the event that runs it (none: the
// script toolbar runs it).
class CNewScriptDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        NameId = 1173,
        EventId = 1285,
    };

    CNewScriptDlg(QWidget* parent, const CBatchTypeScripts& scripts, CUnicodeString& name, int32_t& event);
};

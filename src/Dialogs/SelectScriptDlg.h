#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"

#include <QDialog>

class QComboBox;

// Lets the operator pick one script by name. OK takes the chosen entry's index; Cancel keeps the one given.
// The title names what the choice is for (the message of titleId): running a script by default.
class CSelectScriptDlg : public QDialog
{
public:
    CSelectScriptDlg(QWidget* parent, const CArray<CUnicodeString>& names, int32_t index,
                     const CUnicodeString& titleId = QStringLiteral("MSG_PY_RUN_SCRIPT_TITLE"));

    int32_t GetSelectedIndex() const { return m_index; }
    QComboBox* ScriptList() const { return m_list; }

    void accept() override;

private:
    int32_t m_index;
    QComboBox* m_list;
};

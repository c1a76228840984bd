#pragma once

#include "Shell/MainToolBarTable.h"

#include <QToolBar>

class CCommandRegistry;
class QToolButton;

// The large toolbar of the scan and export band: scan (cancel scan while a scan runs), export to the
// active batch's destination, and the rescan tasks with their number. The scan and export buttons open
// the drop-down menus of their related commands, whose item of the button's own command is the default
// one while it is enabled. Commands run through the registry.
class CMainToolBar : public QToolBar
{
public:
    CMainToolBar(CCommandRegistry& commands, QWidget* parent);

    // Commands, enabled states and labels up to date.
    void UpdateButtons(bool scanning, int32_t exportCommand, int32_t rescanTaskCount);
    int32_t GetButtonCommand(int32_t place) const { return m_commands[place]; }
    QToolButton* GetButton(int32_t place) const { return m_buttons[place]; }

private:
    void FillDropDown(int32_t place);

    CCommandRegistry& m_registry;
    QToolButton* m_buttons[MainToolBarPlace::Count] = {};
    int32_t m_commands[MainToolBarPlace::Count] = {};
};

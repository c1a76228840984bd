/*
 * Builds the large toolbar once and then keeps its buttons in step with the program's state.
 * m_commands holds the command a button stands for at the moment: UpdateButtons sets it, a click
 * runs it through the registry, and the drop-down marks it as the default. UpdateButtons has to
 * run after construction, since until then the commands are 0 and the buttons have neither icon
 * nor text.
 */
#include "Frame/MainToolBar.h"

#include "Frame/CommandIcons.h"
#include "Frame/CommandRegistry.h"
#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Shell/CommandTexts.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

using namespace Qt::StringLiterals;

CMainToolBar::CMainToolBar(CCommandRegistry& commands, QWidget* parent)
    : QToolBar(u"MainToolBar"_s, parent), m_registry(commands)
{
    setObjectName(u"MainToolBar"_s);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (int32_t place = 0; place < MainToolBarPlace::Count; ++place) {
        if (place == MainToolBarPlace::FirstSeparator || place == MainToolBarPlace::SecondSeparator) {
            // A separator leaves its place in m_buttons null, which UpdateButtons skips.
            addSeparator();
            continue;
        }
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        if (place != MainToolBarPlace::RescanTasks) {
            auto* menu = new QMenu(button);
            // Filled as it opens, so the default item follows the command the button has by then.
            connect(menu, &QMenu::aboutToShow, this, [this, place] { FillDropDown(place); });
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // The command is looked up at the click, so one connection serves both scan and cancel.
        connect(button, &QToolButton::clicked, this, [this, place] { m_registry.Run(m_commands[place]); });
        addWidget(button);
        m_buttons[place] = button;
    }
}

void CMainToolBar::UpdateButtons(bool scanning, int32_t exportCommand, int32_t rescanTaskCount)
{
    for (int32_t place = 0; place < MainToolBarPlace::Count; ++place) {
        QToolButton* button = m_buttons[place];
        if (!button)
            continue;
        const int32_t command = GetMainToolBarCommand(place, scanning, exportCommand);
        if (command != m_commands[place]) {
            m_commands[place] = command;
            button->setIcon(GetCommandIcon(command));
            button->setToolTip(GetCommandTip(command));
        }
        QString label;
        // The number of tasks can change while the command stays the same, so the label is made on
        // each call. The export button keeps the text of ExportDefault, while its tip names the
        // actual command.
        if (place == MainToolBarPlace::RescanTasks)
            label = Messages::Format(u"MSG_PY_RESCAN_BUTTON_TEXT"_s, {QString::number(rescanTaskCount)});
        else
            label = GetCommandTip(place == MainToolBarPlace::Export ? Command::ExportDefault : command);
        if (button->text() != label)
            button->setText(label);
        const bool enabled = m_registry.Action(command)->isEnabled();
        if (button->isEnabled() != enabled)
            button->setEnabled(enabled);
    }
}

void CMainToolBar::FillDropDown(int32_t place)
{
    QMenu* menu = m_buttons[place]->menu();
    // This deletes the separators, which the menu owns; the registry's actions are just taken out.
    menu->clear();
    for (int32_t command : GetMainToolBarDropDown(place)) {
        if (command == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = m_registry.Action(command);
        menu->addAction(action);
        if (command == m_commands[place] && action->isEnabled())
            menu->setDefaultAction(action);
    }
}

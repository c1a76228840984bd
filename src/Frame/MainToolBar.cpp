#include "Frame/MainToolBar.h"

#include "Frame/CommandRegistry.h"
#include "Platform/Objects/Messages.h"
#include "Shell/CommandTable.h"
#include "Shell/CommandTexts.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{
// The buttons' pictures, 32 by 32: a page under the scanner's light, a stop cross, a page with an
// arrow leaving it, and two arrows in a circle.
QIcon DrawIcon(int32_t command)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x33, 0x4d, 0x80);
    painter.setPen(QPen(ink, 2));
    switch (command) {
    case Command::Scan:
        painter.setBrush(Qt::white);
        painter.drawRect(7, 4, 18, 24);
        painter.fillRect(3, 14, 26, 4, QColor(0x4c, 0xc3, 0x5a));
        break;
    case Command::CancelScan:
        painter.setPen(QPen(QColor(0xc8, 0x2a, 0x2a), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(8, 8, 24, 24);
        painter.drawLine(24, 8, 8, 24);
        break;
    case Command::RescanTasks: {
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        painter.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(10, 14), QPointF(7, 19)}));
        painter.drawPolygon(QPolygonF({QPointF(22, 18), QPointF(28, 18), QPointF(25, 13)}));
        break;
    }
    default: // the export commands
        painter.setBrush(Qt::white);
        painter.drawRect(4, 4, 16, 22);
        painter.setPen(QPen(QColor(0x2a, 0x8c, 0x3a), 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(14, 18, 28, 18);
        painter.drawLine(23, 13, 28, 18);
        painter.drawLine(23, 23, 28, 18);
        break;
    }
    return QIcon(pixmap);
}
} // namespace

CMainToolBar::CMainToolBar(CCommandRegistry& commands, QWidget* parent)
    : QToolBar(u"MainToolBar"_s, parent), m_registry(commands)
{
    setObjectName(u"MainToolBar"_s);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (int32_t place = 0; place < MainToolBarPlace::Count; ++place) {
        if (place == MainToolBarPlace::FirstSeparator || place == MainToolBarPlace::SecondSeparator) {
            addSeparator();
            continue;
        }
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        if (place != MainToolBarPlace::RescanTasks) {
            auto* menu = new QMenu(button);
            connect(menu, &QMenu::aboutToShow, this, [this, place] { FillDropDown(place); });
            button->setMenu(menu);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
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
            button->setIcon(DrawIcon(command));
            button->setToolTip(GetCommandTip(command));
        }
        QString label;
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

#include "Platform/Window/WindowTitleWidth.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{
// The title as the window system shows it: the program's name follows it, after the wider of the separators
// the platforms use; a window without a title shows the program's name alone.
QString ShownTitle(const QString& title)
{
    const QString program = QGuiApplication::applicationDisplayName();
    if (program.isEmpty() || title.endsWith(program))
        return title;
    if (title.isEmpty())
        return program;
    return title + u" \u2014 "_s + program;
}
} // namespace

void FitWidthToTitle(QWidget& window)
{
    window.setMinimumWidth(std::max(TitleBarWidth(window), window.minimumSizeHint().width()));
}

int TitleBarWidth(const QWidget& window)
{
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.titleBarFlags = window.windowFlags();
    // Window managers often draw the title in bold.
    QFont font = QApplication::font("QTitleBar");
    font.setBold(true);
    const int titleWidth = QFontMetrics(font).horizontalAdvance(ShownTitle(window.windowTitle()));
    // The window's icon and the minimize, maximize and close buttons, each about as wide as the bar is tall, and
    // as much again for the space around the title: the window manager, not the window, decides which buttons
    // a dialog's bar carries and how it spaces them.
    const int barHeight = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    return titleWidth + 5 * barHeight;
}

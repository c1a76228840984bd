#pragma once

class QWidget;

// Makes the window at least as wide as its title bar needs to show the title whole: the title as the platform
// shows it (with the program's name after it) in the title bar's font, with room for the window's icon and the
// buttons a title bar may carry. A wider minimum of its contents is kept. Called once the window has its title
// and its layout.
void FitWidthToTitle(QWidget& window);
// The width the window's title bar needs to show its title whole, as FitWidthToTitle counts it.
int TitleBarWidth(const QWidget& window);

#pragma once

#include <QIcon>
#include <QPixmap>

// The product's pictures, drawn here: the splash bitmap and the program's icon.
QPixmap DrawSplashBitmap();
// The icon at the size asked for (16, 48 …).
QPixmap DrawProductIcon(int size);
QIcon GetProductIcon();

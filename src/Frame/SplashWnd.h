#pragma once

#include <QPixmap>
#include <QWidget>

// The borderless window with the product's picture that stands centred on the primary screen while the
// program starts. It also owns the dialogs the start-up may show.
class CSplashWnd : public QWidget
{
public:
    CSplashWnd();

    // Shows the window centred on the whole primary screen and paints it at once.
    void Show();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
};

/*
 * A push button that paints its current colour as a swatch and replaces it through a chooser
 * function. The chooser can be passed in; without one, Qt's colour dialog is used. Packed integers
 * are converted to QColor only for painting and choosing.
 */
#include "Dialogs/ColorButtonEx.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>

namespace
{
// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& color)
{
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

std::optional<QColor> AskForColor(const QColor& initial, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(initial, parent);
    // QColorDialog reports a cancel as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}
} // namespace

CColorButtonEx::CColorButtonEx(QWidget* parent, ColorChooser chooser)
    : QPushButton(parent), m_chooser(chooser ? std::move(chooser) : ColorChooser(AskForColor))
{
    setFixedSize(64, 26);
    // A click and the space key both come here; the dialog is modal, so it never opens twice.
    connect(this, &QPushButton::clicked, this, &CColorButtonEx::ChooseColor);
}

void CColorButtonEx::SetColor(uint32_t color)
{
    // Drops the top byte, so GetColor never returns more than 24 bits.
    m_color = color & 0x00FFFFFF;
    update();
}

void CColorButtonEx::ChooseColor()
{
    if (const std::optional<QColor> chosen = m_chooser(ToQColor(m_color), this))
        SetColor(FromQColor(*chosen));
    setFocus(Qt::OtherFocusReason);
}

void CColorButtonEx::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(6, 6, -6, -6);
    painter.fillRect(swatch, ToQColor(m_color));
    painter.setPen(palette().color(QPalette::WindowText));
    // Reduced by one because a one-pixel outline would otherwise fall outside the filled area on
    // the right and bottom.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

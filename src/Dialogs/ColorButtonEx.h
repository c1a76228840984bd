#pragma once

#include <QPushButton>

#include <cstdint>
#include <functional>
#include <optional>

// A button that shows a colour and lets the operator choose another in the colour dialog (by a click or
// the space key). Colours are kept as the settings keep them: 0x00BBGGRR.
class CColorButtonEx : public QPushButton
{
    Q_OBJECT
public:
    // Asks for a colour, starting from the given one; nothing when the operator cancels.
    using ColorChooser = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;

    explicit CColorButtonEx(QWidget* parent = nullptr, ColorChooser chooser = {});

    void SetColor(uint32_t color);
    uint32_t GetColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ChooseColor();

    uint32_t m_color = 0;
    ColorChooser m_chooser;
};

#pragma once

#include <QDialog>
#include <QSize>

#include <optional>

class CSpecialEdit;
class QRadioButton;

// Asks for a custom paper size in millimetres or inches (the unit the operator chose last, else the
// locale's), never above the scanner's maximum. Sizes are in thousandths of an inch.
class CCustomPaperSizeDialog : public QDialog
{
public:
    CCustomPaperSizeDialog(QSize size, QSize maximum, QWidget* parent);

    // The size entered (after OK).
    QSize GetSize() const { return m_size; }
    int32_t GetUnit() const { return m_unit; }
    CSpecialEdit* WidthEdit() const { return m_width; }
    CSpecialEdit* HeightEdit() const { return m_height; }
    // Switches the unit as a click on its button does.
    void SwitchUnit(int32_t unit);

    void accept() override;

private:
    void ShowSize();
    // Reads the edits in the current unit into the size; false (and the size kept) when one is no number.
    bool ReadSize();

    QSize m_size;
    QSize m_maximum;
    int32_t m_unit;
    bool m_edited = false;
    QString m_decimalPoint;
    QRadioButton* m_millimetres;
    QRadioButton* m_inches;
    CSpecialEdit* m_width;
    CSpecialEdit* m_height;
};

// The custom-size dialog as the paper-size list asks it.
std::optional<QSize> AskCustomPaperSize(QSize current, QSize maximum, QWidget* parent);

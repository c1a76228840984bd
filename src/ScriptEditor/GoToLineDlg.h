#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

// Asks for the line to go to: a whole number from 1 up.
class CScriptEditorGoToLineDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int LineControl = 1275;

    CScriptEditorGoToLineDlg(int32_t line, QWidget* parent = nullptr);
    int32_t GetLineNumber() const { return m_line; }
    void accept() override;

private:
    int32_t m_line;
    QLineEdit* m_edit;
};

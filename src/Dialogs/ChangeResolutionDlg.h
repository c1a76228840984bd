#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;

// Asks for the resolution of the selected pages: one of the usual resolutions, or any number typed within
// the smallest and the largest of them. The resolution given is shown to start with (-1: none, an empty
// field) and receives the operator's choice on OK.
class CChangeResolutionDlg : public QDialog
{
public:
    static constexpr int ResolutionControlId = 1236;

    CChangeResolutionDlg(QWidget* parent, int32_t* resolution);

    QComboBox* GetResolutionList() const { return m_list; }
    void accept() override;

private:
    void Exchange(class CDataExchange& exchange);

    int32_t* m_resolution;
    QComboBox* m_list;
};

#pragma once

#include "Services/Options/RegistrationParam.h"

#include <QTableWidget>

// A grid of registration values: a row per parameter with its name and its value, which the operator edits
// unless the parameter is read-only; required names are marked.
class CRegistrationValuesTable : public QTableWidget
{
public:
    explicit CRegistrationValuesTable(QWidget* parent);

    void SetParams(const CRegistrationParams& params);
    // The parameters with the values as edited.
    CRegistrationParams GetParams();
    // The row of the first required value that is empty (and may be edited), or -1.
    int FindMissingRequiredValue();
    // Starts editing the value of the row.
    void EditValue(int row);

    // Room for the header and several rows, so that a sheet opens with the values in sight.
    QSize minimumSizeHint() const override;

private:
    CRegistrationParams m_params;
};

#pragma once

#include "Dialogs/OptionsForm.h"

#include <QObject>

class QCheckBox;
class QFormLayout;

inline constexpr int ShowBeforeExportControlId = 1116;

// What the option parts of every destination share: the check box "show before export" and the rule of
// the sheet's pages, which accept their values unchecked while it is checked (they are asked for before
// the export).
class CDestinationOptionsControls : public QObject, public IOptionsControls
{
protected:
    explicit CDestinationOptionsControls(bool page) : m_page(page) {}

    // Adds the check box as the last row.
    void AddShowBeforeExport(QFormLayout* layout, QWidget* area);
    // Exchanges the check box; true when the other values are to be validated.
    bool ExchangeShowBeforeExport(CDataExchange& exchange);

    bool m_page;
    bool m_showBeforeExport = true;

private:
    QCheckBox* m_showBox = nullptr;
};

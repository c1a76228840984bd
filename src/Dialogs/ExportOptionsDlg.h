#pragma once

#include "Platform/Window/PropertySheet.h"

#include <cstdint>

class CExportOptions;

// The sheet of the default export options: a page per destination that has one here (folder, FTP server,
// data-capture server and script), opened on the page of the given destination (the folder page for one
// without a page).
class CExportOptionsDlg : public CPropertySheet
{
    Q_OBJECT
public:
    CExportOptionsDlg(CExportOptions* record, int32_t destinationType, QWidget* parent = nullptr);
};

#pragma once

#include "Platform/Window/PropertySheet.h"

// Where batch types are imported from or exported to: a file, or a location on the data-capture server
// (on export, optionally the server's required set). The location last accepted is offered again during
// the program run.
class CSelectBatchTypesStorageDlg : public CPageDialog
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        FileChoiceId = 1224,
        FilePathId = 1226,
        BrowseId = 1041,
        ServerChoiceId = 1225,
        ServerAddressId = 1223,
        RequiredSetId = 1293,
    };
    struct CResult
    {
        CUnicodeString Location;
        bool RequiredSet = false;
    };

    CSelectBatchTypesStorageDlg(QWidget* parent, bool import);
    // What the dialog accepted.
    const CResult& GetResult() const { return m_result; }

    // The location the next storage dialog offers first; the settings give it at the first use.
    static void ForgetRememberedLocation();

private:
    // Filled by the page when the dialog is accepted.
    CResult m_result;
};

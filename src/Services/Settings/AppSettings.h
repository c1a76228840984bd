#pragma once

#include "Platform/Objects/Array.h"
#include "Platform/Objects/EnumItem.h"
#include "Platform/Objects/UnicodeString.h"
#include "Services/Settings/ReBarBandPosition.h"

#include <QRect>

#include <cstdint>

// Scales of the page view.
namespace ThumbnailScale
{
enum : int32_t
{
    Tiny = 0,
    Small = 1,
    Medium = 2,
    Large = 3,
    Single = 4,
    Zoom = 5
};
}
extern const CEnumItem ThumbnailScaleNames[];

// What the workstation remembers of itself from one run to the next. The application object makes the one
// record, loads it once at start-up and saves it once when the program ends; in between every part of the
// program reads and changes its fields directly, and nothing reads these settings behind it.
class CAppSettings
{
public:
    // An empty record: empty texts, lists and rectangles, zeros and false.
    CAppSettings() = default;

    // Every field from its setting (the setting's default when absent or unreadable).
    void Load();
    // Every field to its setting.
    void Save() const;

    // "Shell/Frames": the main window.
    QRect MainFrameRect;          // a null rectangle: the window system places the window
    int32_t MainFrameCmdShow = 0; // 1 normal, 2 minimised, 3 maximised
    int32_t BatchListWidth = 0;   // -1: none stored; 0: the pane is collapsed
    int32_t PrevBatchListWidth = 0;
    int32_t RegParamsPanelWidth = 0; // -1: none stored
    int32_t PrevRegParamsPanelWidth = 0;
    // "Shell/PageView".
    int32_t ThumbnailScale = 0;
    uint32_t EraserColor = 0; // 0x00BBGGRR
    uint32_t CropLineColor = 0;
    // "Shell/Batch".
    CUnicodeString AutomationProfileName;
    bool RequestScanningPageNumber = false;
    int32_t ScanningPageNumber = 0;
    bool DeleteBatchAfterExport = false;
    // "Shell/Frames".
    bool ShowScanExportToolBar = false;
    CArray<CReBarBandPosition> ToolbarPositions;
    bool ShowStatusBar = false;
    bool UpdateBatchTypes = false;
    CUnicodeString BatchTypesSource;
    bool LoadRescanPagesWithSmallThumbnails = false;
    CUnicodeString RescanTaskServer;
    CArray<CUnicodeString> RescanTaskBatchParams;
    CArray<int32_t> LastRescanTasks;
    bool TipPanelVisible = false;
    // "Shell/Script".
    CUnicodeString LastScriptLanguage;
    QRect ScriptEditorRect;
    bool ScriptEditorIsMaximized = false;
    bool DisableDebugging = false;
    CUnicodeString LastScript;
    // "Shell/Frames".
    bool ShowDocumentRegParams = false;

private:
    template <class Exchange>
    void ExchangeFields(Exchange exchange);
};

// The record of the application; asking while none is set is an internal error.
CAppSettings& GetAppSettings();
// Whether a record is set (windows that outlive the record at exit store nothing then).
bool HasAppSettings();
// The application object sets its record at start-up and clears it (null) when it goes.
void SetAppSettings(CAppSettings* settings);

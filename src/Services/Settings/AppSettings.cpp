/*
 * Moves the application's remembered state between the fields of CAppSettings and the stored
 * settings. Each field has one setting object that knows its section, name and default, and
 * ExchangeFields pairs the two in a single list. Load and Save walk that same list with a
 * different functor, so both directions cover the same fields. The file also keeps the pointer
 * through which the rest of the program reaches the current record; it must be set before
 * GetAppSettings is called.
 */
#include "Services/Settings/AppSettings.h"

#include "Platform/Objects/Exceptions.h"
#include "Services/Settings/Setup.h"

using namespace Qt::StringLiterals;

// These names are the stored text of the scale, so a renamed entry makes older stored values fall
// back to the default. The null name closes the table.
const CEnumItem ThumbnailScaleNames[] = {{ThumbnailScale::Tiny, "Tiny"},
                                         {ThumbnailScale::Small, "Small"},
                                         {ThumbnailScale::Medium, "Medium"},
                                         {ThumbnailScale::Large, "Large"},
                                         {ThumbnailScale::Single, "Single"},
                                         {ThumbnailScale::Zoom, "Zoom"},
                                         {0, nullptr}};

namespace
{
// Not owned: nothing here creates or deletes the record, so whoever sets it must clear the pointer
// before the record goes.
CAppSettings* g_appSettings = nullptr;

const auto Frames = u"Shell/Frames"_s;
const auto PageView = u"Shell/PageView"_s;
const auto Batch = u"Shell/Batch"_s;
const auto Script = u"Shell/Script"_s;

// One setting object per field, made once for the whole program.
struct CSettingObjects
{
    // The member names match those of CAppSettings, and the defaults here apply when nothing
    // usable is stored. They differ from the initial values of the fields: BatchListWidth starts
    // as 0 in a new record but loads as -1 when absent.
    CCacheSetup<QRect> MainFrameRect{Frames, u"MainFrameRect"_s, QRect()};
    CCacheSetup<int32_t> MainFrameCmdShow{Frames, u"MainFrameCmdShow"_s, 1};
    CCacheSetup<int32_t> BatchListWidth{Frames, u"BatchListWidth"_s, -1};
    CCacheSetup<int32_t> PrevBatchListWidth{Frames, u"PrevBatchListWidth"_s, 0};
    CCacheSetup<int32_t> RegParamsPanelWidth{Frames, u"RegParamsPanelWidth"_s, -1};
    CCacheSetup<int32_t> PrevRegParamsPanelWidth{Frames, u"PrevRegParamsPanelWidth"_s, 0};
    // The member does not hide the namespace of the same name, because a name before "::" is
    // looked up only among namespaces, types and templates.
    CCacheSetupEnum ThumbnailScale{PageView, u"ThumbnailScale"_s, ThumbnailScale::Small, ThumbnailScaleNames};
    CCacheSetup<uint32_t> EraserColor{PageView, u"EraserColor"_s, 0};
    CCacheSetup<uint32_t> CropLineColor{PageView, u"CropLineColor"_s, 0};
    CCacheSetup<CUnicodeString> AutomationProfileName{Batch, u"AutomationProfileName"_s, {}};
    CCacheSetup<bool> RequestScanningPageNumber{Batch, u"RequestScanningPageNumber"_s, false};
    CCacheSetup<int32_t> ScanningPageNumber{Batch, u"ScanningPageNumber"_s, 10};
    CCacheSetup<bool> DeleteBatchAfterExport{Batch, u"DeleteBatchAfterExport"_s, false};
    CCacheSetup<bool> ShowScanExportToolBar{Frames, u"ShowScanExportToolBar"_s, true};
    // List settings take no default; an absent one loads as the empty list.
    CCacheSetupArray<CArray<CReBarBandPosition>> ToolbarPositions{Frames, u"ToolbarPositions"_s};
    CCacheSetup<bool> ShowStatusBar{Frames, u"ShowStatusBar"_s, true};
    CCacheSetup<bool> UpdateBatchTypes{Frames, u"UpdateBatchTypes"_s, false};
    CCacheSetup<CUnicodeString> BatchTypesSource{Frames, u"BatchTypesSource"_s, u"BatchTypes.xml"_s};
    CCacheSetup<bool> LoadRescanPagesWithSmallThumbnails{Frames, u"LoadRescanPagesWithSmallThumbnails"_s, true};
    CCacheSetup<CUnicodeString> RescanTaskServer{Frames, u"RescanTaskServer"_s, {}};
    CCacheSetupArray<CArray<CUnicodeString>> RescanTaskBatchParams{Frames, u"RescanTaskBatchParams"_s};
    CCacheSetupArray<CArray<int32_t>> LastRescanTasks{Frames, u"LastRescanTasks"_s};
    CCacheSetup<bool> TipPanelVisible{Frames, u"TipPanelVisible"_s, false};
    // Four of the script settings and the rectangle are plain CSetup objects: they keep no value
    // in memory, so every Get goes back to the stored text.
    CSetup<CUnicodeString> LastScriptLanguage{Script, u"LastScriptLanguage"_s, u"JavaScript"_s};
    CSetup<QRect> ScriptEditorRect{Script, u"ScriptEditorRect"_s, QRect()};
    CSetup<bool> ScriptEditorIsMaximized{Script, u"ScriptEditorIsMaximized"_s, true};
    CSetup<bool> DisableDebugging{Script, u"DisableDebugging"_s, false};
    CSetup<CUnicodeString> LastScript{Script, u"LastScript"_s, {}};
    CCacheSetup<bool> ShowDocumentRegParams{Frames, u"ShowDocumentRegParams"_s, false};
};

CSettingObjects& Settings()
{
    // Built at the first call and kept until the program ends, so the cached values inside the
    // objects last for the whole run.
    static CSettingObjects settings;
    return settings;
}

// Reads or writes one field through its setting.
struct CLoad
{
    template <class Setting, class T>
    void operator()(const Setting& setting, T& field) const
    {
        // Chosen at compile time. List settings such as ToolbarPositions fill the list passed to
        // Get, while the others, such as BatchListWidth, return their value.
        if constexpr (requires { setting.Get(field); })
            setting.Get(field);
        else
            field = setting.Get();
    }
};

struct CSave
{
    template <class Setting, class T>
    void operator()(const Setting& setting, const T& field) const
    {
        setting.Set(field);
    }
};
} // namespace

// A new field needs a line here besides its member in CAppSettings and its object in
// CSettingObjects; without the line it is neither loaded nor saved. The template is defined in
// this file only, so it can be used only from here.
template <class Exchange>
void CAppSettings::ExchangeFields(Exchange exchange)
{
    CSettingObjects& s = Settings();
    // Two fields of the same type can be swapped without a compile error, so the names in each
    // pair must agree.
    exchange(s.MainFrameRect, MainFrameRect);
    exchange(s.MainFrameCmdShow, MainFrameCmdShow);
    exchange(s.BatchListWidth, BatchListWidth);
    exchange(s.PrevBatchListWidth, PrevBatchListWidth);
    exchange(s.RegParamsPanelWidth, RegParamsPanelWidth);
    exchange(s.PrevRegParamsPanelWidth, PrevRegParamsPanelWidth);
    exchange(s.ThumbnailScale, ThumbnailScale);
    exchange(s.EraserColor, EraserColor);
    exchange(s.CropLineColor, CropLineColor);
    exchange(s.AutomationProfileName, AutomationProfileName);
    exchange(s.RequestScanningPageNumber, RequestScanningPageNumber);
    exchange(s.ScanningPageNumber, ScanningPageNumber);
    exchange(s.DeleteBatchAfterExport, DeleteBatchAfterExport);
    exchange(s.ShowScanExportToolBar, ShowScanExportToolBar);
    exchange(s.ToolbarPositions, ToolbarPositions);
    exchange(s.ShowStatusBar, ShowStatusBar);
    exchange(s.UpdateBatchTypes, UpdateBatchTypes);
    exchange(s.BatchTypesSource, BatchTypesSource);
    exchange(s.LoadRescanPagesWithSmallThumbnails, LoadRescanPagesWithSmallThumbnails);
    exchange(s.RescanTaskServer, RescanTaskServer);
    exchange(s.RescanTaskBatchParams, RescanTaskBatchParams);
    exchange(s.LastRescanTasks, LastRescanTasks);
    exchange(s.TipPanelVisible, TipPanelVisible);
    exchange(s.LastScriptLanguage, LastScriptLanguage);
    exchange(s.ScriptEditorRect, ScriptEditorRect);
    exchange(s.ScriptEditorIsMaximized, ScriptEditorIsMaximized);
    exchange(s.DisableDebugging, DisableDebugging);
    exchange(s.LastScript, LastScript);
    exchange(s.ShowDocumentRegParams, ShowDocumentRegParams);
}

void CAppSettings::Load()
{
    // Overwrites every listed field, so changes made to the record before this call are lost.
    ExchangeFields(CLoad());
}

void CAppSettings::Save() const
{
    // ExchangeFields is not const because loading writes the fields. The cast is sound here since
    // CSave takes each field by const reference. Every field is passed to Set, whether it changed
    // or not.
    const_cast<CAppSettings*>(this)->ExchangeFields(CSave());
}

CAppSettings& GetAppSettings()
{
    PY_ASSERT(g_appSettings);
    return *g_appSettings;
}

bool HasAppSettings()
{
    return g_appSettings != nullptr;
}

void SetAppSettings(CAppSettings* settings)
{
    // Only the pointer changes; a record set earlier is not deleted.
    g_appSettings = settings;
}

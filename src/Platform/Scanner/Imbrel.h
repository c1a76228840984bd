#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/Object.h"
#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scanner/ScanSettings.h"

#include <QList>

#include <cstdint>

// The scanner manager: scan sources of the three device kinds, their capabilities and default settings,
// and asynchronous scans that write one image file per page. On Linux the devices are SANE devices,
// offered as TWAIN-kind sources; the ISIS and WIA lists are empty.
namespace Imbrel
{
// Device kinds, as the manager numbers them.
enum TSourceKind : int32_t
{
    SK_Twain = 0,
    SK_Isis = 1,
    SK_Wia = 2,
};

enum TSourceState : int32_t
{
    SS_Idle = 0,
    SS_Busy = 1,
};

class IServerSettings : public virtual IObject
{
public:
    virtual void SetApplicationTitle(const CUnicodeString& title) = 0;
    virtual CUnicodeString GetApplicationTitle() const = 0;
};

class IScanSourceInfo : public virtual IObject
{
public:
    // The source can be driven through the workstation's own scan dialog.
    virtual bool SupportsOwnDialog() const = 0;
    // The source has a settings window of its own driver.
    virtual bool SupportsNativeDialog() const = 0;
    // The source duplicates another one and is normally not listed.
    virtual bool IsUnnecessary() const = 0;
};

// What a source can do. Value lists are in ascending order; an empty list means the source offers no
// choice for that setting.
class IScanSourceCapabilities : public virtual IObject
{
public:
    // Resolutions in dots per inch.
    virtual QList<int32_t> GetResolutions() const = 0;
    // Colour modes (CM_BlackWhite, CM_Grey, CM_Colour).
    virtual QList<int32_t> GetColourModes() const = 0;
    // Compressions (TCompression) of the page files of a colour mode; empty for a mode the source lacks.
    virtual QList<int32_t> GetCompressions(int32_t colourMode) const = 0;
    // Rotations in degrees.
    virtual QList<int32_t> GetRotations() const = 0;
    // Brightness modes (TBrightnessMode).
    virtual QList<int32_t> GetBrightnessModes() const = 0;
    // Paper-size codes: PS_Maximum, PS_Custom when any area can be chosen, and the standard sizes that fit.
    virtual QList<int32_t> GetPaperSizes() const = 0;
    virtual bool HasFeeder() const = 0;
    virtual bool HasFlatbed() const = 0;
    virtual bool HasDuplex() const = 0;
    // The largest area, from (0, 0), in thousandths of an inch.
    virtual CArea GetMaxArea() const = 0;
    virtual bool SupportsPreview() const = 0;
    virtual bool CanScanWithoutWindow() const = 0;
};

// A page as the scanner wrote it into its file: size in pixels and resolution in dots per inch.
struct CScannedPageSize
{
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XResolution = 0;
    int32_t YResolution = 0;

    bool IsKnown() const { return Width > 0 && Height > 0; }
};

class IScannedImage : public virtual IObject
{
public:
    virtual CUnicodeString GetFilePath() const = 0;
    // The page of the file, a single-page TIFF file, when the source knows it; else not known.
    virtual CScannedPageSize GetPageSize() const { return {}; }
};

// The receiver of a scan's reports. Every call arrives on the thread that started the scan, from its
// event loop, in this order: for each page OnPageStarted and (when the page was written) OnImageReady;
// then at most one OnScanError; then exactly one OnScanFinished, also after Stop and after errors.
class IScanCallback
{
public:
    virtual ~IScanCallback() = default;

    // A page file is complete in the scan folder; the receiver owns the file from now on.
    virtual void OnImageReady(IScannedImage* image) = 0;
    // The scanner began to deliver a page.
    virtual void OnPageStarted() = 0;
    virtual void OnScanFinished() = 0;
    // The scan ended early with an error; the pages reported before it are complete. The default shows
    // the error to the operator as a warning.
    virtual void OnScanError(const CException& error);
};

class IScanSource : public virtual IObject
{
public:
    // The source's name: its identity within its kind.
    virtual CUnicodeString GetName() const = 0;
    // The name the driver knows the device by ("test:0" for SANE); the source's name where it has no other.
    virtual CUnicodeString GetDeviceName() const { return GetName(); }
    // The device kind (TSourceKind).
    virtual int32_t GetType() const = 0;
    // Starts a scan with the settings into the folder and returns; the reports reach the callback (which
    // must live until OnScanFinished or Close) on the calling thread. Settings the source cannot honour,
    // a busy source and a missing folder raise an error here and nothing is started. The owner window is
    // where a driver window would appear; SANE devices have none.
    virtual void Scan(IScanSettings* settings, const CUnicodeString& folder, IScanCallback* callback,
                      quintptr ownerWindow) = 0;
    // Lets the driver's own window edit the native profile file. SANE devices have no such window.
    virtual void EditNativeProfile(const CUnicodeString& path, quintptr ownerWindow) = 0;
    // Asks the running scan to end; the end is still reported. Nothing happens without a scan.
    virtual void Stop() = 0;
    // Stops a running scan, waits until the device is idle and releases it; the callback of that scan hears
    // nothing more. The source can be used again afterwards.
    virtual void Close() = 0;
    // TSourceState.
    virtual int32_t GetState() const = 0;
    virtual CPtr<IScanSourceCapabilities> GetCapabilities() = 0;
    virtual CPtr<IScanSourceInfo> GetInfo() = 0;
    virtual CPtr<IScanSourceSettings> GetDefaultSettings() = 0;
};

// The manager's main object ("Imbrl.Imbrel").
class IImbrel : public virtual IObject
{
public:
    // Enables the device kinds and starts the device service.
    virtual void Initialize(const QList<int32_t>& kinds, IServerSettings* serverSettings, int32_t languageCode) = 0;
    // The sources of a kind, in a stable order; empty for a kind that was not enabled.
    virtual QList<CPtr<IScanSource>> GetSources(int32_t kind) = 0;
};
} // namespace Imbrel

#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Scanner/Imbrel.h"

#include <QList>

#include <cstdint>
#include <memory>

class CPreviewScanCallback;
class IPreviewWindow;
class IScanDialog;

// The receiver of the scan runs of the scan dialog. It decides whether the end of a run ends the whole
// scan session (pass end set) or only the run, leaving the dialog open for the next one.
class CScanDialogCallback : public Imbrel::IScanCallback
{
public:
    // The outer receiver (normally the scan session) may be null.
    explicit CScanDialogCallback(Imbrel::IScanCallback* outer) : m_outer(outer) {}

    void OnImageReady(Imbrel::IScannedImage* image) override;
    void OnPageStarted() override {}
    void OnScanFinished() override;
    void OnScanError(const CException& error) override;

    bool IsRunning() const { return m_running; }
    void SetRunning(bool running) { m_running = running; }
    bool GetPassEnd() const { return m_passEnd; }
    void SetPassEnd() { m_passEnd = true; }

private:
    bool m_running = false;
    bool m_passEnd = false;
    Imbrel::IScanCallback* m_outer;
};

// Sits between the scan dialog and one scan source: keeps the dialog's copy of the scan settings, starts
// scans and preview scans after checking the free disk space and the custom area against the scanner's
// limits, and stops them.
class CScanWrapper : public IObject
{
public:
    // The source, the settings and the dialog must be given; the settings are copied. The outer callback
    // (the scan session) hears the pages and the end that ends the session; the preview window and the
    // profile identifier serve the preview scans.
    CScanWrapper(Imbrel::IScanSource* source, Imbrel::IScanSettings* settings, const CUnicodeString& folder,
                 IScanDialog* dialog, Imbrel::IScanCallback* outerCallback, IPreviewWindow* preview, int32_t profileId);
    ~CScanWrapper() override;

    // Starts a scan run; false when the dialog's data was refused, the disk has too little room or the
    // custom area is larger than the scanner's (the operator was told).
    bool Start();
    bool StartPreview();
    // Saves the dialog's data and, when that succeeds, asks the source to stop. Always false.
    bool Stop();
    // The end that the stopped source reports ends the session.
    void Abort();
    // Ends the session at once.
    void Finish();
    bool IsScanning() const;
    // The source's defaults (the feeder on a scanner without flatbed) become the settings; the dialog
    // shows them.
    bool ResetToDefaults();

    CUnicodeString GetSourceName() const;
    int32_t GetSourceType() const;
    bool IsPreviewSupported() const;
    // The source runs a scan of some other client.
    bool IsSourceBusy() const;
    Imbrel::IScanSettings* GetSettings() const { return m_settings.Get(); }
    Imbrel::IScanSourceCapabilities* GetCapabilities() const { return m_capabilities.Get(); }

private:
    CPtr<Imbrel::IScanSource> m_source;
    CPtr<Imbrel::IScanSettings> m_settings;
    CPtr<Imbrel::IScanSourceCapabilities> m_capabilities;
    IScanDialog* m_dialog;
    CUnicodeString m_folder;
    std::unique_ptr<CScanDialogCallback> m_scanCallback;
    std::unique_ptr<CPreviewScanCallback> m_previewCallback;
};

// The space a page of these settings needs, in kilobytes (0 for the scanner's whole area).
int64_t EstimateImageSizeKB(const Imbrel::IScanSourceSettings& settings);
// Bits per pixel of a colour mode; an unknown mode is an internal error.
int32_t BitsPerPixel(int32_t colourMode);
// The settings of a preview scan: the scanner's whole area, one page from the flatbed without rotation,
// at the offered resolution nearest to 75 dpi.
CPtr<Imbrel::IScanSettings> MakePreviewSettings(const Imbrel::IScanSettings& settings,
                                                const Imbrel::IScanSourceCapabilities& capabilities);
// The value of an ascending list nearest to the wanted one, within a relative tolerance (the first of equally
// near values); -1 when none lies within it. A list out of order is an internal error.
int32_t FindNearestValue(const QList<int32_t>& values, int32_t wanted, double tolerance);
// A measure in thousandths of an inch as the operator reads it: "210.00" in millimetres, "8.27" in inches.
CUnicodeString FormatMeasure(int32_t thousandths, bool metric);
// Tell the operator the largest width or height, in the unit of the user's locale.
void ReportAreaTooWide(int32_t maxWidth);
void ReportAreaTooHigh(int32_t maxHeight);

// The query of the free space in bytes under a folder that the disk check asks (FileSystem::GetFreeDiskSpace
// by default; null restores it), so that the check can be tested at its limit.
using TFreeDiskSpaceQuery = int64_t (*)(const CUnicodeString& folder);
void SetFreeDiskSpaceQuery(TFreeDiskSpaceQuery query);

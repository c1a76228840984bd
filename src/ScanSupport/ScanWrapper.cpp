/*
 * Runs scans and preview scans for the scan dialog against one source, working on a private copy
 * of the scan settings. Both kinds of start first have the dialog save its data, then mark their
 * callback as running or busy and hand the source that callback. A normal scan must also pass the
 * disk-space check and, for a custom paper size, the area check. The pass-end mark on the scan
 * callback decides whether a reported end finishes the whole session or just the run. The free
 * functions below supply the size estimate, the preview settings and the operator's warnings.
 */
#include "ScanSupport/ScanWrapper.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/Warning.h"
#include "Platform/Scanner/PaperSizes.h"
#include "ScanSupport/IScanDialog.h"
#include "ScanSupport/PreviewScanCallback.h"

#include <QLocale>
#include <QStorageInfo>

#include <cmath>
#include <cstdlib>

using namespace Imbrel;
using namespace Qt::StringLiterals;

namespace
{
TFreeDiskSpaceQuery g_freeDiskSpaceQuery = nullptr;

constexpr int32_t PreviewResolution = 75;
// Relative to the wanted value: around 75 this admits resolutions from 38 to 112, because the
// reach of 37.5 is cut to 37.
constexpr double PreviewResolutionTolerance = 0.5;

bool IsMetricLocale()
{
    // Qt has separate US and UK imperial systems; both count as not metric here, so those users
    // read inches.
    return QLocale::system().measurementSystem() == QLocale::MetricSystem;
}

void ReportAreaTooLarge(const CUnicodeString& messageId, int32_t maximum)
{
    const bool metric = IsMetricLocale();
    Warning(Messages::Format(messageId,
                             {FormatMeasure(maximum, metric),
                              Messages::Text(metric ? u"MSG_PY_SCAN_DIALOG_MM"_s : u"MSG_PY_SCAN_DIALOG_INCHES"_s)}));
}

// The mount point of the folder's file system, as the operator knows the place that is full.
CUnicodeString VolumeOf(const CUnicodeString& folder)
{
    const QStorageInfo volume(folder);
    // When Qt finds no valid volume for the folder, the warning names the folder itself.
    return volume.isValid() ? volume.rootPath() : folder;
}
} // namespace

void CScanDialogCallback::OnImageReady(IScannedImage* image)
{
    if (m_outer)
        m_outer->OnImageReady(image);
    WakeUpThread();
}

void CScanDialogCallback::OnScanFinished()
{
    // Without the pass-end mark the end is kept from the outer receiver and only clears the
    // running flag, so another run can follow. With the mark the end is passed on and the flag
    // stays as it was.
    if (!m_passEnd)
        m_running = false;
    else if (m_outer)
        m_outer->OnScanFinished();
    WakeUpThread();
}

void CScanDialogCallback::OnScanError(const CException& error)
{
    if (m_outer)
        m_outer->OnScanError(error);
    else
        IScanCallback::OnScanError(error);
}

CScanWrapper::CScanWrapper(IScanSource* source, IScanSettings* settings, const CUnicodeString& folder,
                           IScanDialog* dialog, IScanCallback* outerCallback, IPreviewWindow* preview,
                           int32_t profileId)
    : m_source(source), m_dialog(dialog), m_folder(folder)
{
    PY_ASSERT(source && settings && dialog);
    // A duplicate, so that edits in the dialog and ResetToDefaults leave the caller's settings
    // object alone.
    m_settings = settings->Duplicate();
    m_scanCallback = std::make_unique<CScanDialogCallback>(outerCallback);
    m_previewCallback = std::make_unique<CPreviewScanCallback>(preview, profileId, outerCallback);
    m_capabilities = m_source->GetCapabilities();
}

CScanWrapper::~CScanWrapper()
{
    // Closing comes before the members go, since the source may still hold pointers to the two
    // callbacks. A failure is swallowed because an exception leaving a destructor would terminate
    // the program.
    try {
        m_source->Close();
    } catch (const CException&) {
    }
}

bool CScanWrapper::Start()
{
    if (!m_dialog->SaveData())
        return false;
    CPtr<IScanSourceSettings> source = m_settings->GetSourceSettings();
    // Twice the estimate for one page is demanded, and exactly that much free space is enough. For
    // PS_Maximum the estimate is 0, so this check then asks for no room.
    const int64_t requiredKB = 2 * EstimateImageSizeKB(*source);
    // The query answers in bytes; the shift by 10 turns them into kilobytes to match the estimate.
    const int64_t freeKB = (g_freeDiskSpaceQuery ? g_freeDiskSpaceQuery : FileSystem::GetFreeDiskSpace)(m_folder) >> 10;
    const CArea area = source->GetArea();
    const int32_t paperSizeCode = source->GetPaperSizeCode();
    if (requiredKB > freeKB) {
        Warning(Messages::Format(u"MSG_PY_NO_AVAILABLE_DISK_SPACE_FOR_IMAGE"_s, {VolumeOf(m_folder)}));
        return false;
    }
    // The limits are known only through the capabilities, so a source without them skips this
    // check. A width or height of zero or less is not compared either.
    if (paperSizeCode == PS_Custom && m_capabilities) {
        const CArea maximum = m_capabilities->GetMaxArea();
        if (area.Width() > 0 && area.Width() > maximum.Width()) {
            ReportAreaTooWide(maximum.Width());
            return false;
        }
        if (area.Height() > 0 && area.Height() > maximum.Height()) {
            ReportAreaTooHigh(maximum.Height());
            return false;
        }
    }
    const CFeederSettings& feeder = source->GetFeederSettings();
    const int32_t pauseMode = feeder.GetPauseMode();
    // Set before the scan starts: an end reported while Scan is still on the stack clears the
    // flag, and setting it afterwards would leave it on for good.
    m_scanCallback->SetRunning(true);
    bool multiPage = true;
    // A single page is asked for only when there is no pause mode, the paper does not come from
    // the feeder and duplex is off.
    if (pauseMode == PM_None && source->GetPaperSource() != PSRC_Feeder && !feeder.GetDuplex())
        multiPage = false;
    // In this mode the end of the run also ends the session. The callback has no way to clear the
    // mark again.
    if (pauseMode == PM_Pause)
        m_scanCallback->SetPassEnd();
    m_settings->SetMultiPage(multiPage);
    try {
        m_source->Scan(m_settings.Get(), m_folder, m_scanCallback.get(), m_dialog->GetWindowHandle());
    } catch (...) {
        // Nothing was started: no end will come for this run.
        m_scanCallback->SetRunning(false);
        throw;
    }
    return true;
}

bool CScanWrapper::StartPreview()
{
    if (!m_dialog->SaveData())
        return false;
    PY_ASSERT(m_capabilities);
    m_previewCallback->SetBusy(true);
    CPtr<IScanSettings> preview = MakePreviewSettings(*m_settings, *m_capabilities);
    try {
        m_source->Scan(preview.Get(), m_folder, m_previewCallback.get(), m_dialog->GetWindowHandle());
    } catch (...) {
        m_previewCallback->SetBusy(false);
        throw;
    }
    return true;
}

bool CScanWrapper::Stop()
{
    // The pass-end mark is not touched, so unless it was already set, the end that follows
    // finishes the run and the session stays open, unlike in Abort.
    if (m_dialog->SaveData())
        m_source->Stop();
    return false;
}

void CScanWrapper::Abort()
{
    // The mark must precede the stop, because the source may report its end from within that call.
    m_scanCallback->SetPassEnd();
    m_source->Stop();
}

void CScanWrapper::Finish()
{
    m_scanCallback->SetPassEnd();
    // The end is delivered straight to the callback, without waiting for the source to report one.
    m_scanCallback->OnScanFinished();
}

bool CScanWrapper::IsScanning() const
{
    PY_ASSERT(m_scanCallback && m_previewCallback);
    return m_scanCallback->IsRunning() || m_previewCallback->IsBusy();
}

bool CScanWrapper::ResetToDefaults()
{
    CPtr<IScanSourceSettings> defaults = m_source->GetDefaultSettings();
    PY_ASSERT(defaults);
    if (m_capabilities && m_capabilities->HasFeeder() && !m_capabilities->HasFlatbed())
        defaults->SetPaperSource(PSRC_Feeder);
    // The values are copied into the existing settings object, so pointers handed out by
    // GetSettings stay valid.
    m_settings->GetSourceSettings()->CopyFrom(*defaults);
    return m_dialog->LoadData();
}

CUnicodeString CScanWrapper::GetSourceName() const
{
    return m_source->GetName();
}

int32_t CScanWrapper::GetSourceType() const
{
    return m_source->GetType();
}

bool CScanWrapper::IsPreviewSupported() const
{
    return m_capabilities && m_capabilities->SupportsPreview();
}

bool CScanWrapper::IsSourceBusy() const
{
    return m_source->GetState() == SS_Busy;
}

int32_t BitsPerPixel(int32_t colourMode)
{
    switch (colourMode) {
    case CM_BlackWhite:
        return 1;
    case CM_Grey:
        return 8;
    case CM_Colour:
    // The device's own choice is unknown here, so it is counted at the largest depth of the listed
    // modes.
    case CM_DeviceDefault:
        return 24;
    default:
        PY_INTERNAL_ERROR();
    }
}

int64_t EstimateImageSizeKB(const IScanSourceSettings& settings)
{
    const int32_t bits = BitsPerPixel(settings.GetColourMode());
    CArea area;
    const int32_t code = settings.GetPaperSizeCode();
    if (code == PS_Custom) {
        area = settings.GetArea();
    } else if (code != PS_Maximum) {
        int32_t width = 0;
        int32_t height = 0;
        // An unrecognised code leaves the area at its default, just as PS_Maximum does.
        if (GetStandardPaperSize(code, width, height))
            area = {0, 0, width, height};
    }
    const double resolution = settings.GetResolution();
    // Lengths are in thousandths of an inch, hence the two divisions by 1000. A black-and-white
    // area of 8500 by 11000 at 300 dpi gives 1027 KB. The leading cast keeps the product in
    // floating point; in 32-bit integers the same area at 24 bits would already overflow.
    const double kilobytes =
        double(area.Height()) * area.Width() * bits * resolution * resolution / 1000 / 1000 / 8 / 1024;
    return int64_t(std::trunc(kilobytes));
}

int32_t FindNearestValue(const QList<int32_t>& values, int32_t wanted, double tolerance)
{
    PY_ASSERT(wanted > 0 && tolerance >= 0 && tolerance <= 1);
    const int32_t reach = int32_t(wanted * tolerance);
    int32_t nearest = -1;
    for (qsizetype index = 0; index < values.size(); ++index) {
        // Only values up to the first one beyond the reach are checked for order, as the loop ends
        // there.
        PY_ASSERT(index == 0 || values[index - 1] <= values[index]);
        if (values[index] > wanted + reach)
            break;
        const int32_t distance = std::abs(values[index] - wanted);
        // The strict comparison keeps the earlier of two equally near values: for 75 with
        // tolerance 0.5, the list 50, 100, 200 yields 50.
        if (values[index] >= wanted - reach && (nearest < 0 || distance < std::abs(nearest - wanted)))
            nearest = values[index];
    }
    return nearest;
}

CPtr<IScanSettings> MakePreviewSettings(const IScanSettings& settings, const IScanSourceCapabilities& capabilities)
{
    // All changes go to a duplicate, so the settings for the real scan keep their area, resolution
    // and feeder options.
    CPtr<IScanSettings> preview = settings.Duplicate();
    preview->SetMultiPage(false);
    preview->SetWindowMode(WM_OwnDialog);
    CPtr<IScanSourceSettings> source = preview->GetSourceSettings();
    source->GetFeederSettings().SetPauseMode(PM_None);
    source->GetFeederSettings().SetDuplex(false);
    if (source->GetRotation() != 0)
        source->SetRotation(0);
    const CArea maximum = capabilities.GetMaxArea();
    // A reported maximum below two thousandths of an inch on either side is not used as an area;
    // the scanner is asked for its maximum size instead.
    if (maximum.Width() < 2 || maximum.Height() < 2) {
        source->SetPaperSizeCode(PS_Maximum);
    } else {
        source->SetPaperSizeCode(PS_Custom);
        source->SetArea({0, 0, maximum.Width(), maximum.Height()});
    }
    const QList<int32_t> resolutions = capabilities.GetResolutions();
    if (!resolutions.isEmpty()) {
        const int32_t nearest = FindNearestValue(resolutions, PreviewResolution, PreviewResolutionTolerance);
        // With nothing near 75 dpi the first offered value is taken, so a list of 150 and 300
        // gives 150.
        source->SetResolution(nearest >= 0 ? nearest : resolutions.first());
    }
    return preview;
}

CUnicodeString FormatMeasure(int32_t thousandths, bool metric)
{
    // For example, 8500 becomes "215.90" in millimetres or "8.50" in inches. The decimal separator
    // is a point in every locale, since asprintf does not localise numbers.
    const double value = metric ? thousandths * 25.4 / 1000 : thousandths / 1000.0;
    return QString::asprintf("%.2f", value);
}

void ReportAreaTooWide(int32_t maxWidth)
{
    ReportAreaTooLarge(u"MSG_PY_SCAN_DIALOG_WIDTH_RESTRICTIONS"_s, maxWidth);
}

void ReportAreaTooHigh(int32_t maxHeight)
{
    ReportAreaTooLarge(u"MSG_PY_SCAN_DIALOG_HEIGHT_RESTRICTIONS"_s, maxHeight);
}

void SetFreeDiskSpaceQuery(TFreeDiskSpaceQuery query)
{
    g_freeDiskSpaceQuery = query;
}

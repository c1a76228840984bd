/*
 * These classes stand in for a scanner source and the objects it hands out, with no device behind
 * them. Scan records its request, keeps the callback and turns the source busy; nothing more
 * happens until the test calls DeliverImage or DeliverEnd, which pass a page or the end to that
 * callback. Close drops the callback, so pages can be delivered only between a Scan and the
 * matching end or Close. Public fields let a test set the answers beforehand and read the records
 * afterwards.
 */
#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/Imbrel.h"
#include "Platform/Scanner/ScanSettings.h"

#include <QList>
#include <QStringList>

#include <functional>

// A scanner of the tests' own: it records what it is asked and reports only what the test tells it to.
namespace FakeScanner
{
// A page is no more than its path; nothing here creates or opens the file.
class CImage : public Imbrel::IScannedImage
{
public:
    explicit CImage(const QString& path) : m_path(path) {}
    CUnicodeString GetFilePath() const override { return m_path; }

private:
    QString m_path;
};

class CInfo : public Imbrel::IScanSourceInfo
{
public:
    CInfo(bool own, bool native, bool unnecessary) : m_own(own), m_native(native), m_unnecessary(unnecessary) {}
    bool SupportsOwnDialog() const override { return m_own; }
    bool SupportsNativeDialog() const override { return m_native; }
    bool IsUnnecessary() const override { return m_unnecessary; }

private:
    bool m_own;
    bool m_native;
    bool m_unnecessary;
};

// The fields hold what tests may vary, through CSource::Capabilities(); the other answers are
// fixed.
class CCapabilities : public Imbrel::IScanSourceCapabilities
{
public:
    QList<int32_t> GetResolutions() const override { return resolutions; }
    QList<int32_t> GetColourModes() const override { return {Imbrel::CM_BlackWhite, Imbrel::CM_Grey}; }
    QList<int32_t> GetCompressions(int32_t) const override { return {Imbrel::CO_None}; }
    QList<int32_t> GetRotations() const override { return {0}; }
    QList<int32_t> GetBrightnessModes() const override { return {Imbrel::BM_Default}; }
    QList<int32_t> GetPaperSizes() const override { return {Imbrel::PS_Maximum, Imbrel::PS_Custom}; }
    bool HasFeeder() const override { return feeder; }
    bool HasFlatbed() const override { return flatbed; }
    bool HasDuplex() const override { return false; }
    Imbrel::CArea GetMaxArea() const override { return maxArea; }
    bool SupportsPreview() const override { return true; }
    bool CanScanWithoutWindow() const override { return true; }

    QList<int32_t> resolutions{100, 200, 300};
    bool feeder = true;
    bool flatbed = true;
    // In thousandths of an inch: 8500 by 14000 is 8.5 by 14 inches.
    Imbrel::CArea maxArea{0, 0, 8500, 14000};
};

class CSource : public Imbrel::IScanSource
{
public:
    // The default argument is evaluated at each call, so sources built without an info do not
    // share one.
    explicit CSource(const QString& name, int32_t kind = Imbrel::SK_Twain, CInfo* info = new CInfo(true, false, false))
        : m_name(name), m_kind(kind), m_info(info), m_capabilities(new CCapabilities)
    {
    }

    CUnicodeString GetName() const override { return m_name; }
    int32_t GetType() const override { return m_kind; }
    void Scan(Imbrel::IScanSettings* settings, const CUnicodeString& folder, Imbrel::IScanCallback* callback,
              quintptr) override
    {
        // Checked before anything is recorded, so a refused scan adds no entry and leaves the
        // state and the callback as they were.
        if (failScan)
            GenerateCheck(QStringLiteral("ERR_SCANNER_BUSY"), m_name);
        // A duplicate is kept, so the record does not hang on the caller's own settings object.
        scans.append(settings->Duplicate());
        folders.append(folder);
        this->callback = callback;
        state = Imbrel::SS_Busy;
    }
    void EditNativeProfile(const CUnicodeString&, quintptr) override {}
    // Stopping only counts and runs the hook. The source stays busy with its callback until the
    // test delivers the end, from the hook if it should come at once.
    void Stop() override
    {
        ++stops;
        if (onStop)
            onStop();
    }
    void Close() override
    {
        ++closes;
        callback = nullptr;
        state = Imbrel::SS_Idle;
    }
    int32_t GetState() const override { return state; }
    CPtr<Imbrel::IScanSourceCapabilities> GetCapabilities() override { return m_capabilities; }
    CPtr<Imbrel::IScanSourceInfo> GetInfo() override { return m_info; }
    // Hands out a duplicate, so that a receiver's changes do not reach the defaults set by the
    // test.
    CPtr<Imbrel::IScanSourceSettings> GetDefaultSettings() override { return defaults->Duplicate(); }

    // Reports a page and the end as the scanner manager would.
    void DeliverImage(const QString& path)
    {
        // Held here for the length of the callback; a receiver that needs the page longer must
        // keep its own reference.
        CPtr<CImage> image = MakeObject<CImage>(path);
        callback->OnImageReady(image.Get());
    }
    void DeliverEnd()
    {
        // State and callback are reset before the receiver is told, because it may start the next
        // scan from within OnScanFinished. Clearing them afterwards would wipe out that new scan's
        // callback.
        state = Imbrel::SS_Idle;
        Imbrel::IScanCallback* receiver = callback;
        callback = nullptr;
        receiver->OnScanFinished();
    }

    // The cast holds because the constructor puts nothing but a CCapabilities into this member.
    CCapabilities& Capabilities() { return *static_cast<CCapabilities*>(m_capabilities.Get()); }

    // Grows together with folders: entry i of both belongs to the same scan.
    QList<CPtr<Imbrel::IScanSettings>> scans;
    QStringList folders;
    Imbrel::IScanCallback* callback = nullptr;
    int32_t state = Imbrel::SS_Idle;
    int stops = 0;
    int closes = 0;
    bool failScan = false;
    std::function<void()> onStop;
    CPtr<Imbrel::IScanSourceSettings> defaults = MakeObject<Imbrel::CScanSourceSettings>();

private:
    QString m_name;
    int32_t m_kind;
    CPtr<CInfo> m_info;
    CPtr<Imbrel::IScanSourceCapabilities> m_capabilities;
};
} // namespace FakeScanner

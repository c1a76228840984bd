#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Platform/Scanner/ScanSourceCapabilities.h"

#include <QByteArray>
#include <QList>

#include <utility>

#include <sane/sane.h>

namespace Imbrel
{
// What a scan does once the device options are set.
struct CScanPlan
{
    bool Feeder = false;
    bool MultiPage = false;
    bool Pause = false;
    int32_t PauseSeconds = 0;
    int32_t Compression = CO_None;
    // The resolution the device was set to, 0 when it has none.
    int32_t Resolution = 0;
};

// An open SANE device. Used on the SANE worker only. The device's option values at opening count as its
// defaults: every scan starts from them and sets what its settings ask for.
class CSaneDevice
{
public:
    // Opens the device; failure raises "ERR_SCANNER_OPEN". The name is the one shown in messages.
    CSaneDevice(const QByteArray& saneName, const CUnicodeString& name);
    ~CSaneDevice();
    CSaneDevice(const CSaneDevice&) = delete;
    CSaneDevice& operator=(const CSaneDevice&) = delete;

    SANE_Handle Handle() const { return m_handle; }
    const CUnicodeString& Name() const { return m_name; }

    const CCapabilityValues& Capabilities() const { return m_capabilities; }
    CPtr<IScanSourceSettings> DefaultSettings() const;

    // Sets the device options for the settings, starting from the defaults. A setting the device cannot
    // honour raises a check error naming it; the device is then left as it is.
    CScanPlan Prepare(const IScanSettings& settings);

private:
    struct COption
    {
        SANE_Int Index = -1;
        const SANE_Option_Descriptor* Descriptor = nullptr;
        explicit operator bool() const { return Descriptor != nullptr; }
        bool IsSettable() const;
    };

    COption FindOption(const char* name) const;
    QByteArray GetRaw(const COption& option) const;
    double GetNumber(const COption& option) const;
    QByteArray GetText(const COption& option) const;
    void SetRaw(const COption& option, QByteArray value);
    void SetNumber(const COption& option, double value);
    void SetText(const COption& option, const QByteArray& value);
    // The numbers a word-list constraint allows, or the range of a range constraint.
    QList<double> ListedNumbers(const COption& option) const;
    bool GetRange(const COption& option, double& minimum, double& maximum, double& quant) const;
    QList<QByteArray> ListedTexts(const COption& option) const;

    void ReadCapabilities();
    void RestoreDefaults();
    [[noreturn]] void ThrowNotSupported(const char* messageId, const CUnicodeString& parameter = {}) const;

    void ApplyPaperSource(const IScanSourceSettings& settings);
    void ApplyColourMode(int32_t colourMode);

    SANE_Handle m_handle = nullptr;
    CUnicodeString m_name;
    CCapabilityValues m_capabilities;
    // The values of the options that scans set, as they were at opening, in the order they are set.
    QList<std::pair<QByteArray, QByteArray>> m_defaults;
};
} // namespace Imbrel

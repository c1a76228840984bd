#pragma once

#include "Platform/Objects/Serializable.h"
#include "Platform/Objects/UnicodeString.h"

#include <cstdint>

namespace Imbrel
{
enum TColourMode : int32_t
{
    CM_BlackWhite = 0,
    CM_Grey = 1,
    CM_Colour = 2,
    // Colour as the device delivers it by default: the device's own mode is left alone.
    CM_DeviceDefault = 3,
};

// How the page files are compressed.
enum TCompression : int32_t
{
    CO_None = 0,
    CO_Group3 = 1,
    CO_Group4 = 2,
    CO_Jpeg = 3,
};

enum TBrightnessMode : int32_t
{
    BM_Default = 0,
    BM_Automatic = 1,
    BM_Manual = 2,
};

enum TPaperSource : int32_t
{
    PSRC_Flatbed = 0,
    PSRC_Feeder = 1,
};

enum TPauseMode : int32_t
{
    PM_None = 0,
    // Wait the pause value in seconds between pages, until the scan is stopped or the feeder is empty.
    PM_Pause = 1,
};

enum TWindowMode : int32_t
{
    WM_DriverWindow = 0,
    WM_OwnDialog = 1,
    WM_NativeProfile = 2,
};

// Paper-size codes with a meaning of their own; the standard sizes are listed in PaperSizes.h.
constexpr int32_t PS_Maximum = 1;
constexpr int32_t PS_Custom = 0xFFFF;

// A rectangle in thousandths of an inch.
struct CArea
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    friend bool operator==(const CArea&, const CArea&) = default;
};

// Feeder sub-settings: both sides of each sheet, and a pause between pages.
class CFeederSettings
{
public:
    bool GetDuplex() const { return m_duplex; }
    void SetDuplex(bool duplex) { m_duplex = duplex; }
    int32_t GetPauseValue() const { return m_pauseValue; }
    void SetPauseValue(int32_t seconds) { m_pauseValue = seconds; }
    int32_t GetPauseMode() const { return m_pauseMode; }
    void SetPauseMode(int32_t mode) { m_pauseMode = mode; }

    friend bool operator==(const CFeederSettings&, const CFeederSettings&) = default;

private:
    bool m_duplex = false;
    int32_t m_pauseValue = 0;
    int32_t m_pauseMode = PM_None;
};

class CBrightnessSettings
{
public:
    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    // -1000 (darkest) to 1000 (brightest), used in manual mode.
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }

    friend bool operator==(const CBrightnessSettings&, const CBrightnessSettings&) = default;

private:
    int32_t m_mode = BM_Default;
    int32_t m_value = 0;
};

// The settings of one source ("Imbrl.ScanSourceSettings"). A resolution of 0 leaves the device's own.
class IScanSourceSettings : public ISerializable
{
public:
    virtual int32_t GetResolution() const = 0;
    virtual void SetResolution(int32_t dpi) = 0;
    virtual int32_t GetColourMode() const = 0;
    virtual void SetColourMode(int32_t mode) = 0;
    virtual int32_t GetCompression() const = 0;
    virtual void SetCompression(int32_t compression) = 0;
    virtual int32_t GetRotation() const = 0;
    virtual void SetRotation(int32_t degrees) = 0;
    // PS_Maximum scans the whole area; any other code scans GetArea (with a standard code whose area is
    // empty: that paper size from the origin).
    virtual int32_t GetPaperSizeCode() const = 0;
    virtual void SetPaperSizeCode(int32_t code) = 0;
    virtual CArea GetArea() const = 0;
    virtual void SetArea(const CArea& area) = 0;
    virtual int32_t GetPaperSource() const = 0;
    virtual void SetPaperSource(int32_t source) = 0;
    virtual CFeederSettings& GetFeederSettings() = 0;
    virtual const CFeederSettings& GetFeederSettings() const = 0;
    virtual CBrightnessSettings& GetBrightnessSettings() = 0;
    virtual const CBrightnessSettings& GetBrightnessSettings() const = 0;

    virtual CPtr<IScanSourceSettings> Duplicate() const = 0;
    virtual void CopyFrom(const IScanSourceSettings& other) = 0;
};

// The settings of a scan ("Imbrl.ScanSettings"): how it is driven, and the source settings it uses.
class IScanSettings : public ISerializable
{
public:
    virtual int32_t GetWindowMode() const = 0;
    virtual void SetWindowMode(int32_t mode) = 0;
    // The settings object itself (not a copy): changes to it are changes to these settings.
    virtual CPtr<IScanSourceSettings> GetSourceSettings() const = 0;
    // Whether a scan goes on after the first page (feeder, pauses).
    virtual bool GetMultiPage() const = 0;
    virtual void SetMultiPage(bool multiPage) = 0;
    virtual CUnicodeString GetNativeProfile() const = 0;
    virtual void SetNativeProfile(const CUnicodeString& path) = 0;

    virtual CPtr<IScanSettings> Duplicate() const = 0;
    virtual void CopyFrom(const IScanSettings& other) = 0;
};

class CScanSourceSettings : public IScanSourceSettings
{
public:
    int32_t GetResolution() const override { return m_resolution; }
    void SetResolution(int32_t dpi) override { m_resolution = dpi; }
    int32_t GetColourMode() const override { return m_colourMode; }
    void SetColourMode(int32_t mode) override { m_colourMode = mode; }
    int32_t GetCompression() const override { return m_compression; }
    void SetCompression(int32_t compression) override { m_compression = compression; }
    int32_t GetRotation() const override { return m_rotation; }
    void SetRotation(int32_t degrees) override { m_rotation = degrees; }
    int32_t GetPaperSizeCode() const override { return m_paperSizeCode; }
    void SetPaperSizeCode(int32_t code) override { m_paperSizeCode = code; }
    CArea GetArea() const override { return m_area; }
    void SetArea(const CArea& area) override { m_area = area; }
    int32_t GetPaperSource() const override { return m_paperSource; }
    void SetPaperSource(int32_t source) override { m_paperSource = source; }
    CFeederSettings& GetFeederSettings() override { return m_feeder; }
    const CFeederSettings& GetFeederSettings() const override { return m_feeder; }
    CBrightnessSettings& GetBrightnessSettings() override { return m_brightness; }
    const CBrightnessSettings& GetBrightnessSettings() const override { return m_brightness; }

    CPtr<IScanSourceSettings> Duplicate() const override;
    void CopyFrom(const IScanSourceSettings& other) override;

    CUnicodeString GetClassName() const override;
    void Serialize(CArchive& archive) override;

private:
    int32_t m_resolution = 0;
    int32_t m_colourMode = CM_DeviceDefault;
    int32_t m_compression = CO_None;
    int32_t m_rotation = 0;
    int32_t m_paperSizeCode = PS_Maximum;
    CArea m_area;
    int32_t m_paperSource = PSRC_Flatbed;
    CFeederSettings m_feeder;
    CBrightnessSettings m_brightness;
};

class CScanSettings : public IScanSettings
{
public:
    CScanSettings();

    int32_t GetWindowMode() const override { return m_windowMode; }
    void SetWindowMode(int32_t mode) override { m_windowMode = mode; }
    CPtr<IScanSourceSettings> GetSourceSettings() const override { return m_sourceSettings; }
    bool GetMultiPage() const override { return m_multiPage; }
    void SetMultiPage(bool multiPage) override { m_multiPage = multiPage; }
    CUnicodeString GetNativeProfile() const override { return m_nativeProfile; }
    void SetNativeProfile(const CUnicodeString& path) override { m_nativeProfile = path; }

    CPtr<IScanSettings> Duplicate() const override;
    void CopyFrom(const IScanSettings& other) override;

    CUnicodeString GetClassName() const override;
    void Serialize(CArchive& archive) override;

private:
    int32_t m_windowMode = WM_OwnDialog;
    bool m_multiPage = false;
    CUnicodeString m_nativeProfile;
    CPtr<IScanSourceSettings> m_sourceSettings;
};
} // namespace Imbrel

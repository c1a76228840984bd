#include "Platform/Scanner/ScanSettings.h"

#include "Platform/Objects/Archive.h"
#include "Platform/Objects/Exceptions.h"

namespace Imbrel
{
CPtr<IScanSourceSettings> CScanSourceSettings::Duplicate() const
{
    CPtr<IScanSourceSettings> copy = MakeObject<CScanSourceSettings>();
    copy->CopyFrom(*this);
    return copy;
}

// Through the interface, so that settings of any implementation can be copied.
void CScanSourceSettings::CopyFrom(const IScanSourceSettings& other)
{
    m_resolution = other.GetResolution();
    m_colourMode = other.GetColourMode();
    m_compression = other.GetCompression();
    m_rotation = other.GetRotation();
    m_paperSizeCode = other.GetPaperSizeCode();
    m_area = other.GetArea();
    m_paperSource = other.GetPaperSource();
    m_feeder = other.GetFeederSettings();
    m_brightness = other.GetBrightnessSettings();
}

CUnicodeString CScanSourceSettings::GetClassName() const
{
    return QStringLiteral("Imbrl.ScanSourceSettings");
}

// Version 1: resolution, colour mode, compression, rotation, paper-size code, the area's left, top, right
// and bottom, paper source, duplex (bool), pause value, pause mode, brightness mode and value; all 32-bit.
void CScanSourceSettings::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteVersion(1);
        for (int32_t value : {m_resolution, m_colourMode, m_compression, m_rotation, m_paperSizeCode, m_area.Left,
                              m_area.Top, m_area.Right, m_area.Bottom, m_paperSource})
            archive.WriteInt32(value);
        archive.WriteBool(m_feeder.GetDuplex());
        archive.WriteInt32(m_feeder.GetPauseValue());
        archive.WriteInt32(m_feeder.GetPauseMode());
        archive.WriteInt32(m_brightness.GetMode());
        archive.WriteInt32(m_brightness.GetValue());
        return;
    }
    if (archive.ReadVersion(1) < 1)
        archive.ThrowBadArchiveVersion();
    CScanSourceSettings read;
    for (int32_t* value :
         {&read.m_resolution, &read.m_colourMode, &read.m_compression, &read.m_rotation, &read.m_paperSizeCode,
          &read.m_area.Left, &read.m_area.Top, &read.m_area.Right, &read.m_area.Bottom, &read.m_paperSource})
        *value = archive.ReadInt32();
    read.m_feeder.SetDuplex(archive.ReadBool());
    read.m_feeder.SetPauseValue(archive.ReadInt32());
    read.m_feeder.SetPauseMode(archive.ReadInt32());
    read.m_brightness.SetMode(archive.ReadInt32());
    read.m_brightness.SetValue(archive.ReadInt32());
    // Only a complete record replaces the values.
    CopyFrom(read);
}

CScanSettings::CScanSettings() : m_sourceSettings(MakeObject<CScanSourceSettings>())
{
}

CPtr<IScanSettings> CScanSettings::Duplicate() const
{
    CPtr<IScanSettings> copy = MakeObject<CScanSettings>();
    copy->CopyFrom(*this);
    return copy;
}

// The source settings are copied into this object's own; they stay a separate object.
void CScanSettings::CopyFrom(const IScanSettings& other)
{
    m_windowMode = other.GetWindowMode();
    m_multiPage = other.GetMultiPage();
    m_nativeProfile = other.GetNativeProfile();
    CPtr<IScanSourceSettings> source = other.GetSourceSettings();
    PY_ASSERT(source);
    m_sourceSettings->CopyFrom(*source);
}

CUnicodeString CScanSettings::GetClassName() const
{
    return QStringLiteral("Imbrl.ScanSettings");
}

// Version 1: window mode (32-bit), multi-page (bool), native profile path, then the source settings.
void CScanSettings::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.WriteVersion(1);
        archive.WriteInt32(m_windowMode);
        archive.WriteBool(m_multiPage);
        archive.WriteString(m_nativeProfile);
        m_sourceSettings->Serialize(archive);
        return;
    }
    if (archive.ReadVersion(1) < 1)
        archive.ThrowBadArchiveVersion();
    const int32_t windowMode = archive.ReadInt32();
    const bool multiPage = archive.ReadBool();
    const CUnicodeString nativeProfile = archive.ReadString();
    m_sourceSettings->Serialize(archive);
    m_windowMode = windowMode;
    m_multiPage = multiPage;
    m_nativeProfile = nativeProfile;
}
} // namespace Imbrel

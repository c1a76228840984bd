#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <QRecursiveMutex>

#include <cstdint>

// One value of the application's settings: a section ("Shell", "Shell/Frames") and a value name in the
// INI file $XDG_CONFIG_HOME/<relative application path>/settings.ini (~/.config when XDG_CONFIG_HOME is
// unset; read at every access). The file is created with mode 0600 and its folder with 0700. Failures to
// read or write the file throw CFileException. The typed settings derive from this class.
class CSetupBase
{
public:
    CSetupBase(const CUnicodeString& section, const CUnicodeString& valueName);
    virtual ~CSetupBase() = default;

    const CUnicodeString& GetSection() const { return m_section; }
    const CUnicodeString& GetValueName() const { return m_valueName; }

    // The text that stands for an absent value; typed settings give their default's text.
    virtual CUnicodeString GetDefaultString() const { return {}; }

    bool Exists() const;
    // The stored text; false (and the text untouched) when the value is absent.
    bool ReadString(CUnicodeString& text) const;
    // The stored text, or GetDefaultString() when the value is absent.
    CUnicodeString GetString() const;
    void SetString(const CUnicodeString& text) const;
    // A list of texts stored as one value; false (and the list untouched) when absent.
    bool ReadStringList(QStringList& list) const;
    void SetStringList(const QStringList& list) const;
    void Remove() const;

    // Where the settings are kept now.
    static CUnicodeString GetSettingsFilePath();
    // The settings files of the installation that every user of the machine shares, the one that counts
    // first: "settings.ini" below the application's path in each folder of $XDG_CONFIG_DIRS (/etc/xdg
    // when unset). The program only reads them.
    static QStringList GetSystemSettingsFilePaths();

private:
    CUnicodeString Key() const;

    CUnicodeString m_section;
    CUnicodeString m_valueName;
};

// Guards every cached setting while it is loaded or stored; one lock for the whole process.
extern QRecursiveMutex cacheSetupSection;

// Cached settings keep what they read for the rest of the run. A process that points its settings at
// another place (each test with a home of its own) makes them all read again: a cached value counts only
// in the generation it was read or stored in. Both take cacheSetupSection.
void ForgetCachedSettings();
uint64_t GetCachedSettingsGeneration();

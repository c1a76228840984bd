#pragma once

#include "Platform/Objects/UnicodeString.h"

#include <optional>

class CAppSettings;

// What the servers page of the options dialog edits: the data-capture server's address and login, the
// recent addresses, the update of batch types at start-up and the loading of rescan pages. Load and Save
// go to the settings ("Shell"/"LogServer", "Shell"/"ServersAuth", "Shell/URLs_List"/"URLStrs") and to the
// fields of the settings record.
struct CServerOptions
{
    // The longest list of recent server addresses.
    static constexpr int MaxRecentServers = 16;

    enum class Field
    {
        Server,
        BatchTypesSource
    };
    struct CFailure
    {
        Field Where;
        CUnicodeString MessageId;
    };

    static CServerOptions Load(const CAppSettings& settings);
    // The server is stored as its root; a non-empty root moves to the front of the recent addresses.
    void Save(CAppSettings& settings);

    // Nothing when the values may be saved.
    std::optional<CFailure> Validate() const;

    CUnicodeString Server; // as typed; the stored value is its root
    CUnicodeString UserName;
    CUnicodeString Password;
    QStringList RecentServers;
    bool UpdateBatchTypes = false;
    CUnicodeString BatchTypesSource;
    bool LoadRescanPagesWithSmallThumbnails = true;
};

// The index of the entry equal to the root (without regard to case), or -1.
int FindRecentServer(const QStringList& recentServers, const CUnicodeString& root);
// Puts the root in front, without a second copy, and keeps at most the longest list.
void AddRecentServer(QStringList& recentServers, const CUnicodeString& root);
// The recent server addresses ("Shell/URLs_List"/"URLStrs"), newest first.
QStringList LoadRecentServers();
void SaveRecentServers(const QStringList& recentServers);

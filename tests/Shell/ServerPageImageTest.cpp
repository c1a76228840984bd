/*
 * Checks when a page has to fetch its full image from the server and which server address is used
 * for that. The first test sets the IDs and flags of one page and its batch anew for every row.
 * The second puts its own settings object in place for the length of the test.
 */
#include "Shell/ServerPageImage.h"

#include "Services/Settings/AppSettings.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/SharedDefs.h"
#include "Workspace/WorkspaceTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{
class ServerPageImageTest : public WorkspaceTest
{
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        Open();
        batch = NewBatch(u"Task"_s);
        page = NewPage(batch);
    }

    CBatch* batch = nullptr;
    CPage* page = nullptr;
};
} // namespace

// Only a server page that has nothing but its thumbnail, and was not changed here, fetches its image.
TEST_F(ServerPageImageTest, WhichPagesFetchTheirImage)
{
    const struct
    {
        const char* name;
        int32_t batchId;
        int32_t pageId;
        int32_t modification;
        bool thumbnailOnly;
        // All conditions have to hold together: a server ID on batch and page, modification number
        // 0, and only the thumbnail present. Each row after the first breaks exactly one of them.
        bool needed;
    } cases[] = {
        {"server page with its thumbnail only", 4, 9, 0, true, true},
        {"batch of this workstation", -1, 9, 0, true, false},
        {"page of this workstation", 4, -1, 0, true, false},
        {"page changed here", 4, 9, 1, true, false},
        {"page with its image", 4, 9, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        batch->QVBatchID = c.batchId;
        page->QVPageID = c.pageId;
        page->ModificationNumber = c.modification;
        page->HasServerThumbnail = c.thumbnailOnly;
        EXPECT_EQ(NeedsServerPageImage(*page), c.needed);
    }
}

// The rescan-task server's address comes first; without one the log server's.
TEST_F(ServerPageImageTest, ServerAddress)
{
    CAppSettings settings;
    // Installs a pointer to a local object, so it has to be taken out again before the test ends.
    SetAppSettings(&settings);
    CSetup<CUnicodeString>(SettingsSectionShell, SettingLogServer, {}).Set(u"https://log.example/Capture/"_s);
    const struct
    {
        const char* rescanServer;
        // Scheme, host and port are kept and the path is dropped. An address that is not a web
        // address, such as the ftp one, is passed over like an empty one.
        const char* expected;
    } cases[] = {{"http://rescan.example:8080/path", "http://rescan.example:8080"},
                 {"", "https://log.example"},
                 {"ftp://not.web", "https://log.example"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rescanServer);
        settings.RescanTaskServer = QString::fromUtf8(c.rescanServer);
        EXPECT_EQ(GetPageImageServer(), QString::fromUtf8(c.expected));
    }
    // Without this the global settings would go on pointing at an object that no longer exists.
    SetAppSettings(nullptr);
}

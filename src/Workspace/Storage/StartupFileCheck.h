#pragma once

#include "Platform/Objects/UnicodeString.h"
#include "Workspace/Storage/IdentifierSpace.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The look at every file of the workspace that a start needs: which pages have no image file left, and
// which files no identifier in use names. It runs on a thread of its own from what the window thread
// handed it when the workspace was read, and touches nothing but the disk, read only; what it found is
// handed back on the window thread, where it is weighed against the workspace as it is then.
class CStartupFileCheck
{
public:
    // A page to look for, as it was when the check began.
    struct CPageFiles
    {
        int32_t BatchId = -1;
        int32_t PageItemId = -1;
        int32_t Id = -1;
        int32_t RawId = -1;
    };
    // A folder of files named by identifiers of one space (an index into CInput::Spaces).
    struct CFolder
    {
        CUnicodeString Path;
        CUnicodeString Extension;
        int32_t Space = 0;
        // The plain page images, which the processed image of the same page supersedes.
        bool PlainImages = false;
    };
    struct CInput
    {
        std::vector<CPageFiles> Pages;
        std::vector<CFolder> Folders;
        // The identifiers in use when the check began.
        std::vector<CIdentifierSpace> Spaces;
        // The folders of a page's processed, raw and plain image (indexes into Folders).
        int32_t ProcessedFolder = -1;
        int32_t RawFolder = -1;
        int32_t ImageFolder = -1;
        // Files that a start keeps aside when it cannot read them: the workspace file's in DataFolder, by
        // the mask, and the batch-types file's.
        CUnicodeString DataFolder;
        CUnicodeString DamagedWorkspaceMask;
        CUnicodeString DamagedBatchTypes;
    };
    // A file of one of the folders.
    struct CFile
    {
        int32_t Folder = -1;
        CUnicodeString Name;
    };
    struct CResult
    {
        // Pages none of whose image files was there, in the order given.
        std::vector<CPageFiles> MissingPages;
        // Files that no identifier in use names, and plain page images of pages that have a processed
        // image, folder by folder in the order given.
        std::vector<CFile> Unused;
        std::vector<CFile> Superseded;
        // A file kept aside unread by an earlier start is there (or the folder could not be listed).
        bool DamagedFilesFound = false;
    };

    // Starts the check; done hears the result on this thread, from its event loop or from Finish, once.
    CStartupFileCheck(CInput input, std::function<void(const CInput&, const CResult&)> done);
    // A check still running is stopped and what it found so far is dropped: nothing is reported.
    ~CStartupFileCheck();
    CStartupFileCheck(const CStartupFileCheck&) = delete;
    CStartupFileCheck& operator=(const CStartupFileCheck&) = delete;

    // Waits for the check and hands its result over now, unless that happened already.
    void Finish();
    // The result has not been handed over yet.
    bool IsPending() const { return !m_handedOver; }

    // Whether a file of the space's folders (as the check lists them: no folder) is named by the identifier,
    // on the disk now.
    bool NamesFile(int32_t space, int32_t id) const;

    // The identifier a file is named by, when its name is one.
    static std::optional<int32_t> IdentifierOfFile(const CUnicodeString& name);
    // The files of the folder with its extension; none when the folder cannot be listed.
    static QStringList ListFiles(const CFolder& folder);
    // A test's hold: each check started while it is set calls it on its thread once the folders are listed.
    static void SetAfterListing(std::function<void()> hold);

private:
    void Run();
    void HandOver();

    const CInput m_input;
    const std::function<void()> m_afterListing;
    CResult m_result;
    std::function<void(const CInput&, const CResult&)> m_done;
    std::atomic<bool> m_stop = false;
    bool m_handedOver = false;
    // Receives the news that the thread is done; destroyed with the check, which drops news not yet heard.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_thread;
};

#pragma once

#include "Platform/Image/Image.h"
#include "Platform/Image/PixMemory.h"
#include "Platform/Objects/Array.h"
#include "Platform/Objects/UnicodeString.h"
#include "Workspace/ImageFiles/ImageFileSource.h"
#include "Workspace/PageImages/PagePreviews.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The files that an import is about to add, read ahead of it on worker threads: each file is checked and
// opened (CImageFileSource) and its pages decoded, so that the import uses the machine's cores while the
// window thread places the pages, in their order. A page is decoded once: at full size where its pixels are
// needed (clean-up, separation, an A3 page to split), else reduced for its previews or only checked, which
// still reads and so checks all of its data; its previews are made from that decoding. What is held ahead is
// bounded twice:
// at most `window` decoded pages (and files being opened), and at most a budget of bytes for the files'
// contents, the pages decoded and being decoded, and the page memory kept for the next decodings; the file
// and the page the import waits for are always read, whatever their size. The workers wait while the import
// has not taken what they read. The thread that takes the files reads what it waits for itself when no
// worker has begun it, so the import goes on with fewer workers than asked for, or none, when threads
// cannot be started. Everything but the reading belongs to the thread that made the object.
class CImageFileReadAhead
{
public:
    struct CPlan
    {
        // See CImageFileSource.
        bool FollowLinks = false;
        // Every page of a multipage file is read; else only its first.
        bool EveryPage = true;
        // Every page's pixels at full size are wanted.
        bool FullPages = false;
        // The pixels of pages of A3 size are wanted, to be split.
        bool SplitA3 = false;
        // The small and tiny previews of each page are made and written (PagePreviews::WritePreviewsAhead).
        bool Previews = false;
        // The digest of each file is made (CImageFileSource::GetDigest), for files to move.
        bool Digests = false;
    };

    // A page as it was read: its pixels where the plan wants them, its previews, or why it could not be read.
    struct CPage
    {
        CPtr<Image::IImage> Image;
        PagePreviews::CPreviewFiles Previews;
        std::exception_ptr Error;
    };

    class CFile;

    // What the files and pages held ahead may take: room for the contents of the files of a window and for
    // every worker of an 8-core machine decoding a gray A4 page at 300 dpi at once, a quarter of it for the
    // page memory kept for reuse.
    static constexpr int64_t DefaultBudget = int64_t(256) << 20;

    // threads: how many workers read (0: one per core); window: how many pages they may hold (0: as many
    // as suit the plan); budget: the bytes that all that is held may take (see above).
    CImageFileReadAhead(const CPlan& plan, const CArray<CUnicodeString>& paths, int32_t threads = 0, int32_t window = 0,
                        int64_t budget = DefaultBudget);
    CImageFileReadAhead(const CImageFileReadAhead&) = delete;
    CImageFileReadAhead& operator=(const CImageFileReadAhead&) = delete;
    // Stops the workers once each has ended the page it reads; what was read and not taken goes.
    ~CImageFileReadAhead();

    // The file next under the path among those ahead, once it is opened; the files before it are dropped
    // with what was read of them. Null when the path is not ahead (it is then read by the caller).
    std::shared_ptr<CFile> TakeFile(const CUnicodeString& path);
    // The file as opened: its source, or what opening it raised (rethrown).
    CImageFileSource TakeSource(CFile& file);
    // The page of the file once it is read; the pages before it that were not taken are dropped. None when
    // the plan does not read it.
    std::optional<CPage> TakePage(CFile& file, int32_t page);

    // The page of the document read as the plan says, on any thread: what read-ahead workers do.
    static CPage ReadPage(const CPlan& plan, const Image::IImageDocument& document, int32_t page);

    // How many workers read and how many pages they may hold.
    int32_t GetThreadCount() const { return int32_t(m_threads.size()); }
    int32_t GetWindow() const { return m_window; }
    // The most bytes that the files and pages read ahead (and being read) held at one time.
    int64_t GetMostHeldBytes();

private:
    // A file to open (page -1) or a page of it to read.
    struct CStep
    {
        size_t File;
        int32_t Page;
    };

    void Work();
    // Under the lock: the next step to take, if any is allowed now.
    std::optional<CStep> NextStep();
    void WakeWorker();
    void ClaimOpening(CFile& file);
    void ClaimPage(CFile& file, size_t page);
    // Reads what was claimed, without the lock, and puts it in place.
    void Read(std::unique_lock<std::mutex>& lock, CFile& file, int32_t page);
    void Charge(int64_t& charged, int64_t bytes);
    void Drop(CFile& file, size_t before);

    const CPlan m_plan;
    int32_t m_window = 0;
    // What may be held ahead, beside the page memory kept.
    int64_t m_aheadBudget = 0;
    std::mutex m_mutex;
    // Something may be claimed; something was read.
    std::condition_variable m_claimable;
    std::condition_variable m_read;
    // Workers waiting for a step.
    int32_t m_idle = 0;
    // The files ahead; those the import passed are gone.
    std::vector<std::shared_ptr<CFile>> m_files;
    // The first file not passed.
    size_t m_first = 0;
    // Decoded pages not taken, and files and pages being read.
    int32_t m_held = 0;
    // The bytes of what is held: the files opened and not passed, the pages being read and read.
    int64_t m_heldBytes = 0;
    int64_t m_mostHeldBytes = 0;
    bool m_stopping = false;
    // Page after page is decoded: the memory of one serves the next.
    Image::CPixMemoryReuse m_memoryReuse;
    std::vector<std::thread> m_threads;
};

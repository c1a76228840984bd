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
// needed (clean-up, separation, an A3 page to split), else reduced while it is decoded, which still reads and
// so checks all of its data; its previews are made from that decoding. At most `window` decoded pages (and
// files being opened) are held at a time; the workers wait while the import has not taken them. Everything
// but the workers' reading belongs to the thread that made the object.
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

    // threads: how many workers read (0: one per core); window: how many pages they may hold (0: as many
    // as suit the plan).
    CImageFileReadAhead(const CPlan& plan, const CArray<CUnicodeString>& paths, int32_t threads = 0,
                        int32_t window = 0);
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

private:
    void Work();
    // Under the lock: the next step to take, if any is allowed now.
    bool Claim(std::shared_ptr<CFile>& file, int32_t& page);
    void Open(CFile& file);
    void Drop(CFile& file, size_t before);

    const CPlan m_plan;
    int32_t m_window = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The files ahead; those the import passed are gone.
    std::vector<std::shared_ptr<CFile>> m_files;
    // The first file not passed.
    size_t m_first = 0;
    // Decoded pages not taken, and files and pages being read.
    int32_t m_held = 0;
    bool m_stopping = false;
    // Page after page is decoded: the memory of one serves the next.
    Image::CPixMemoryReuse m_memoryReuse;
    std::vector<std::thread> m_threads;
};

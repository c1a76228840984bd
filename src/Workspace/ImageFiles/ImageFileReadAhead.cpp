#include "Workspace/ImageFiles/ImageFileReadAhead.h"

#include "Workspace/ImageFiles/ImageFilePipeline.h"
#include "Workspace/PageImages/PageImageLibrary.h"

#include <QFile>
#include <QThread>

#include <algorithm>

#include <pthread.h>
#include <sys/stat.h>

using namespace PagePreviews;

// A file ahead: how far it was opened and read. The states change under the read-ahead's lock only.
class CImageFileReadAhead::CFile
{
public:
    explicit CFile(const CUnicodeString& path) : Path(path) {}

    enum class TState
    {
        Waiting,
        Opening,
        Opened
    };
    enum class TPageState
    {
        Waiting,
        Reading,
        Read,
        // Taken, dropped, or to be dropped once its reading ends.
        Gone
    };

    const CUnicodeString Path;
    TState State = TState::Waiting;
    std::optional<CImageFileSource> Source;
    std::exception_ptr Error;
    // The size of the file when it was first looked at (-1: not yet), and the bytes charged for its content
    // while it is held.
    int64_t Size = -1;
    int64_t Charged = 0;
    // The pages the plan reads, what decoding each takes, and what each holds while it is read and held.
    std::vector<TPageState> PageStates;
    std::vector<CPage> Pages;
    std::vector<int64_t> PageMemory;
    std::vector<int64_t> PageCharged;
    size_t NextToClaim = 0;
    // The pages before it are gone: they go in order.
    size_t FirstNotGone = 0;
    // The import went past it.
    bool Passed = false;
};

namespace
{
// The size of the preview a page is decoded to, or none when it is decoded at full size.
std::optional<QSize> ReducedTo(const CImageFileReadAhead::CPlan& plan, const Image::CImageInfo& info)
{
    bool landscape = false;
    if (plan.FullPages || (plan.SplitA3 && IsA3Page(info, landscape)))
        return std::nullopt;
    return PreviewSize(info, !plan.Previews);
}

// What reading the page takes; 0 for a page whose header cannot be read (its reading fails at once).
int64_t DecodingMemory(const CImageFileReadAhead::CPlan& plan, const Image::IImageDocument& document, int32_t page)
{
    try {
        const std::optional<QSize> reduced = ReducedTo(plan, document.GetPageInfo(page));
        return reduced ? document.GetDecodingMemory(page, reduced->width(), reduced->height())
                       : document.GetDecodingMemory(page);
    } catch (...) {
        return 0;
    }
}

int64_t FileSize(CImageFileReadAhead::CFile& file)
{
    if (file.Size < 0) {
        struct stat info
        {
        };
        const bool found = ::stat(QFile::encodeName(file.Path).constData(), &info) == 0 && S_ISREG(info.st_mode);
        file.Size = found ? info.st_size : 0;
    }
    return file.Size;
}
} // namespace

CImageFileReadAhead::CImageFileReadAhead(const CPlan& plan, const CArray<CUnicodeString>& paths, int32_t threads,
                                         int32_t window, int64_t budget)
    : m_plan(plan), m_aheadBudget(budget - budget / 4), m_memoryReuse(size_t(std::max<int64_t>(budget / 4, 0)))
{
    for (const CUnicodeString& path : paths)
        m_files.push_back(std::make_shared<CFile>(path));
    if (threads <= 0)
        threads = std::max(QThread::idealThreadCount(), 1);
    threads = std::min<int32_t>(threads, std::max<int32_t>(paths.GetSize(), 1));
    // A page at full size may take tens of megabytes: then hardly more than the workers read at once.
    const auto windowFor = [&](int32_t workers) {
        return window > 0 ? window : (plan.FullPages || plan.SplitA3 ? workers + 1 : 2 * workers);
    };
    m_window = windowFor(threads);
    // A thread that cannot be started leaves its share to those that were, and to the taker.
    try {
        while (int32_t(m_threads.size()) < threads)
            m_threads.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
        const std::lock_guard lock(m_mutex);
        m_window = windowFor(std::max<int32_t>(int32_t(m_threads.size()), 1));
    }
}

CImageFileReadAhead::~CImageFileReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_claimable.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    for (size_t i = m_first; i < m_files.size(); ++i)
        Drop(*m_files[i], m_files[i]->Pages.size());
}

int64_t CImageFileReadAhead::GetMostHeldBytes()
{
    const std::lock_guard lock(m_mutex);
    return m_mostHeldBytes;
}

void CImageFileReadAhead::Work()
{
    ::pthread_setname_np(::pthread_self(), "pellary-read");
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::optional<CStep> step;
        ++m_idle;
        m_claimable.wait(lock, [&] { return m_stopping || (step = NextStep()); });
        --m_idle;
        if (m_stopping)
            return;
        // The worker's own reference: the file goes from the list once the import passes it.
        const std::shared_ptr<CFile> file = m_files[step->File];
        if (step->Page < 0)
            ClaimOpening(*file);
        else
            ClaimPage(*file, size_t(step->Page));
        WakeWorker();
        Read(lock, *file, step->Page);
    }
}

// Under the lock: one idle worker is woken when there is a step to take, and each worker that takes one wakes
// the next, so that the workers come as the steps allow, no more.
void CImageFileReadAhead::WakeWorker()
{
    if (m_idle > 0 && NextStep())
        m_claimable.notify_one();
}

// Under the lock: what is held changes to the bytes given.
void CImageFileReadAhead::Charge(int64_t& charged, int64_t bytes)
{
    m_heldBytes += bytes - charged;
    charged = bytes;
    m_mostHeldBytes = std::max(m_mostHeldBytes, m_heldBytes);
}

// The files are read in their order, each page after the one before it, and what does not fit the window or
// the budget waits; but for what the import waits for: the first file not passed, and its first page not gone
// once every page before it is taken.
std::optional<CImageFileReadAhead::CStep> CImageFileReadAhead::NextStep()
{
    const size_t end = std::min(m_files.size(), m_first + size_t(m_window));
    for (size_t i = m_first; i < end; ++i) {
        CFile& ahead = *m_files[i];
        const bool awaited = i == m_first;
        if (ahead.State == CFile::TState::Waiting) {
            if (!awaited && (m_held >= m_window || m_heldBytes + FileSize(ahead) > m_aheadBudget))
                return std::nullopt;
            return CStep{i, -1};
        }
        if (ahead.State == CFile::TState::Opened && ahead.NextToClaim < ahead.Pages.size()) {
            const size_t next = ahead.NextToClaim;
            if (!(awaited && ahead.FirstNotGone == next) &&
                (m_held >= m_window || m_heldBytes + ahead.PageMemory[next] > m_aheadBudget))
                return std::nullopt;
            return CStep{i, int32_t(next)};
        }
    }
    return std::nullopt;
}

void CImageFileReadAhead::ClaimOpening(CFile& file)
{
    file.State = CFile::TState::Opening;
    Charge(file.Charged, FileSize(file));
    ++m_held;
}

void CImageFileReadAhead::ClaimPage(CFile& file, size_t page)
{
    file.NextToClaim = page + 1;
    file.PageStates[page] = CFile::TPageState::Reading;
    Charge(file.PageCharged[page], file.PageMemory[page]);
    ++m_held;
}

void CImageFileReadAhead::Read(std::unique_lock<std::mutex>& lock, CFile& file, int32_t page)
{
    if (page < 0) {
        std::optional<CImageFileSource> source;
        std::exception_ptr error;
        std::vector<int64_t> memory;
        lock.unlock();
        try {
            source.emplace(file.Path, m_plan.FollowLinks);
            if (m_plan.Digests)
                source->NoteDigest();
            const int32_t count = source->GetPageCount();
            memory.resize(size_t(m_plan.EveryPage ? count : std::min(count, 1)));
            for (size_t i = 0; i < memory.size(); ++i)
                memory[i] = DecodingMemory(m_plan, *source->GetDocument(), int32_t(i));
        } catch (...) {
            source.reset();
            memory.clear();
            error = std::current_exception();
        }
        lock.lock();
        if (!file.Passed) {
            Charge(file.Charged, source ? int64_t(source->GetBytes().Size) : 0);
            file.Source = std::move(source);
            file.Error = error;
        }
        file.PageMemory = std::move(memory);
        file.PageStates.assign(file.PageMemory.size(), CFile::TPageState::Waiting);
        file.Pages.resize(file.PageMemory.size());
        file.PageCharged.assign(file.PageMemory.size(), 0);
        file.State = CFile::TState::Opened;
        --m_held;
    } else {
        // The document is the reader's own reference: the file's source goes once the import passed it.
        const CPtr<Image::IImageDocument> document = file.Source->GetDocument();
        lock.unlock();
        CPage read = ReadPage(m_plan, *document, page);
        lock.lock();
        const size_t index = size_t(page);
        if (file.PageStates[index] == CFile::TPageState::Gone) {
            RemovePreviewFiles(read.Previews);
            Charge(file.PageCharged[index], 0);
            --m_held;
        } else {
            // Only a page decoded at full size holds its pixels.
            if (!read.Image)
                Charge(file.PageCharged[index], 0);
            file.Pages[index] = std::move(read);
            file.PageStates[index] = CFile::TPageState::Read;
        }
    }
    m_read.notify_one();
}

CImageFileReadAhead::CPage CImageFileReadAhead::ReadPage(const CPlan& plan, const Image::IImageDocument& document,
                                                         int32_t index)
{
    CPage page;
    try {
        const Image::CImageInfo info = document.GetPageInfo(index);
        CPtr<Image::IImage> preview;
        if (const std::optional<QSize> reduced = ReducedTo(plan, info)) {
            // Reduced as far as the preview allows, or only checked: every byte of the page's data is still
            // decoded.
            if (plan.Previews)
                preview = document.GetPreview(index, reduced->width(), reduced->height());
            else
                document.CheckPage(index);
        } else {
            page.Image = document.GetPage(index);
            if (plan.Previews) {
                const QSize size = PreviewSize(info, false);
                preview = Image::CreateImageDocument(page.Image)->GetPreview(0, size.width(), size.height());
            }
        }
        if (plan.Previews)
            page.Previews = WritePreviewsAhead(*PageImageLibrary::ImageServices(), *preview, info);
    } catch (...) {
        page.Image = nullptr;
        page.Error = std::current_exception();
    }
    return page;
}

// Under the lock: the pages of the file before the one given go, read or not.
void CImageFileReadAhead::Drop(CFile& file, size_t before)
{
    before = std::min(before, file.Pages.size());
    file.NextToClaim = std::max(file.NextToClaim, before);
    file.FirstNotGone = std::max(file.FirstNotGone, before);
    for (size_t i = 0; i < before; ++i) {
        CFile::TPageState& state = file.PageStates[i];
        if (state == CFile::TPageState::Read) {
            RemovePreviewFiles(file.Pages[i].Previews);
            file.Pages[i] = {};
            Charge(file.PageCharged[i], 0);
            --m_held;
        }
        // One being read goes when its reading ends.
        state = CFile::TPageState::Gone;
    }
}

std::shared_ptr<CImageFileReadAhead::CFile> CImageFileReadAhead::TakeFile(const CUnicodeString& path)
{
    std::unique_lock lock(m_mutex);
    size_t found = m_first;
    while (found < m_files.size() && m_files[found]->Path != path)
        ++found;
    if (found == m_files.size())
        return nullptr;
    for (; m_first < found; ++m_first) {
        CFile& passed = *m_files[m_first];
        Drop(passed, passed.Pages.size());
        passed.Passed = true;
        passed.Source.reset();
        Charge(passed.Charged, 0);
        m_files[m_first].reset();
    }
    WakeWorker();
    std::shared_ptr<CFile> file = m_files[found];
    while (file->State != CFile::TState::Opened) {
        if (file->State == CFile::TState::Waiting) {
            ClaimOpening(*file);
            Read(lock, *file, -1);
            WakeWorker();
        } else {
            m_read.wait(lock);
        }
    }
    return file;
}

CImageFileSource CImageFileReadAhead::TakeSource(CFile& file)
{
    std::unique_lock lock(m_mutex);
    if (file.Error) {
        const std::exception_ptr error = file.Error;
        lock.unlock();
        std::rethrow_exception(error);
    }
    return *file.Source;
}

std::optional<CImageFileReadAhead::CPage> CImageFileReadAhead::TakePage(CFile& file, int32_t page)
{
    std::unique_lock lock(m_mutex);
    const size_t index = size_t(page);
    if (page < 0 || index >= file.Pages.size() || file.PageStates[index] == CFile::TPageState::Gone)
        return std::nullopt;
    Drop(file, index);
    while (file.PageStates[index] != CFile::TPageState::Read) {
        if (file.PageStates[index] == CFile::TPageState::Waiting) {
            ClaimPage(file, index);
            Read(lock, file, page);
        } else {
            m_read.wait(lock);
        }
    }
    CPage taken = std::move(file.Pages[index]);
    file.Pages[index] = {};
    file.PageStates[index] = CFile::TPageState::Gone;
    file.FirstNotGone = index + 1;
    Charge(file.PageCharged[index], 0);
    --m_held;
    WakeWorker();
    return taken;
}

#include "Workspace/ImageFiles/ImageFileReadAhead.h"

#include "Workspace/ImageFiles/ImageFilePipeline.h"
#include "Workspace/PageImages/PageImageLibrary.h"

#include <QThread>

#include <algorithm>

#include <pthread.h>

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
    // The pages the plan reads.
    std::vector<TPageState> PageStates;
    std::vector<CPage> Pages;
    size_t NextToClaim = 0;
    // The import went past it.
    bool Passed = false;
};

CImageFileReadAhead::CImageFileReadAhead(const CPlan& plan, const CArray<CUnicodeString>& paths, int32_t threads,
                                         int32_t window)
    : m_plan(plan)
{
    for (const CUnicodeString& path : paths)
        m_files.push_back(std::make_shared<CFile>(path));
    if (threads <= 0)
        threads = std::max(QThread::idealThreadCount(), 1);
    threads = std::min<int32_t>(threads, std::max<int32_t>(paths.GetSize(), 1));
    // A page at full size may take tens of megabytes: then hardly more than the workers read at once.
    m_window = window > 0 ? window : (plan.FullPages || plan.SplitA3 ? threads + 1 : 2 * threads);
    for (int32_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

CImageFileReadAhead::~CImageFileReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    for (size_t i = m_first; i < m_files.size(); ++i)
        Drop(*m_files[i], m_files[i]->Pages.size());
}

void CImageFileReadAhead::Work()
{
    ::pthread_setname_np(::pthread_self(), "pellary-read");
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::shared_ptr<CFile> file;
        int32_t page = -1;
        m_changed.wait(lock, [&] { return m_stopping || Claim(file, page); });
        if (m_stopping)
            return;
        if (page < 0) {
            lock.unlock();
            Open(*file);
            lock.lock();
        } else {
            // The document is the worker's own reference: the file's source goes once the import passed it.
            const CPtr<Image::IImageDocument> document = file->Source->GetDocument();
            lock.unlock();
            CPage read = ReadPage(m_plan, *document, page);
            lock.lock();
            if (file->PageStates[size_t(page)] == CFile::TPageState::Gone) {
                RemovePreviewFiles(read.Previews);
                --m_held;
            } else {
                file->Pages[size_t(page)] = std::move(read);
                file->PageStates[size_t(page)] = CFile::TPageState::Read;
            }
        }
        m_changed.notify_all();
    }
}

bool CImageFileReadAhead::Claim(std::shared_ptr<CFile>& file, int32_t& page)
{
    if (m_held >= m_window)
        return false;
    const size_t end = std::min(m_files.size(), m_first + size_t(m_window));
    for (size_t i = m_first; i < end; ++i) {
        CFile& ahead = *m_files[i];
        if (ahead.State == CFile::TState::Waiting) {
            ahead.State = CFile::TState::Opening;
            page = -1;
        } else if (ahead.State == CFile::TState::Opened && ahead.NextToClaim < ahead.Pages.size()) {
            page = int32_t(ahead.NextToClaim++);
            ahead.PageStates[size_t(page)] = CFile::TPageState::Reading;
        } else {
            continue;
        }
        file = m_files[i];
        ++m_held;
        return true;
    }
    return false;
}

void CImageFileReadAhead::Open(CFile& file)
{
    std::optional<CImageFileSource> source;
    std::exception_ptr error;
    try {
        source.emplace(file.Path, m_plan.FollowLinks);
        if (m_plan.Digests)
            source->NoteDigest();
    } catch (...) {
        error = std::current_exception();
    }
    const std::lock_guard lock(m_mutex);
    if (!file.Passed) {
        file.Source = std::move(source);
        file.Error = error;
    }
    const int32_t count = file.Source ? file.Source->GetPageCount() : 0;
    const size_t pages = size_t(m_plan.EveryPage ? count : std::min(count, 1));
    file.PageStates.assign(pages, CFile::TPageState::Waiting);
    file.Pages.resize(pages);
    file.State = CFile::TState::Opened;
    --m_held;
}

CImageFileReadAhead::CPage CImageFileReadAhead::ReadPage(const CPlan& plan, const Image::IImageDocument& document,
                                                         int32_t index)
{
    CPage page;
    try {
        const Image::CImageInfo info = document.GetPageInfo(index);
        bool landscape = false;
        CPtr<Image::IImage> preview;
        if (plan.FullPages || (plan.SplitA3 && IsA3Page(info, landscape))) {
            page.Image = document.GetPage(index);
            if (plan.Previews) {
                const QSize size = PreviewSize(info, false);
                preview = Image::CreateImageDocument(page.Image)->GetPreview(0, size.width(), size.height());
            }
        } else {
            // Reduced as far as the preview allows: every byte of the page's data is still decoded.
            const QSize size = PreviewSize(info, !plan.Previews);
            preview = document.GetPreview(index, size.width(), size.height());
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
    for (size_t i = 0; i < before; ++i) {
        CFile::TPageState& state = file.PageStates[i];
        if (state == CFile::TPageState::Read) {
            RemovePreviewFiles(file.Pages[i].Previews);
            file.Pages[i] = {};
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
        m_files[m_first].reset();
    }
    m_changed.notify_all();
    std::shared_ptr<CFile> file = m_files[found];
    m_changed.wait(lock, [&] { return file->State == CFile::TState::Opened; });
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
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return file.PageStates[index] == CFile::TPageState::Read; });
    CPage taken = std::move(file.Pages[index]);
    file.Pages[index] = {};
    file.PageStates[index] = CFile::TPageState::Gone;
    --m_held;
    m_changed.notify_all();
    return taken;
}

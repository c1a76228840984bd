#include "Workspace/ImageFiles/ImageFilePipeline.h"

#include "Platform/Objects/Exceptions.h"
#include "Platform/Objects/FileSystem.h"
#include "Platform/Objects/Messages.h"
#include "Platform/Objects/SafeFileWrite.h"
#include "Services/Log/Log.h"
#include "Services/Settings/Setup.h"
#include "Services/Settings/WorkspaceFiles.h"
#include "Workspace/PageImages/PageImageLibrary.h"
#include "Workspace/Workspace.h"
#include "Workspace/WorkspaceCallback.h"

#include <QScopeGuard>

#include <cerrno>
#include <exception>
#include <new>
#include <utility>

using namespace Qt::StringLiterals;
using namespace ImageFilePage;

bool IsA3Page(const Image::CImageInfo& info, bool& landscape)
{
    const auto tenths = [](int32_t pixels, int32_t resolution) {
        return int64_t(pixels) * 10 / Image::EffectiveResolution(resolution);
    };
    const int64_t width = tenths(info.Width, info.XResolution);
    const int64_t height = tenths(info.Height, info.YResolution);
    landscape = width >= height;
    const auto near = [](int64_t size, int64_t reference) {
        return size > reference - reference / 10 && size < reference + reference / 10;
    };
    return landscape ? near(width, 165) && near(height, 117) : near(width, 117) && near(height, 165);
}

CPtr<Image::IImage> CutA3Half(Image::IImageServices& services, const Image::IImage& image, bool landscape, bool first)
{
    Image::CRect rect = image.GetImageInfo().ImageRect();
    if (landscape) {
        const int32_t middle = (rect.Left + rect.Right) / 2;
        (first ? rect.Right : rect.Left) = middle;
    } else {
        const int32_t middle = (rect.Top + rect.Bottom) / 2;
        (first ? rect.Bottom : rect.Top) = middle;
    }
    return services.ApplyModification(image, *PageImageLibrary::ImageModification(rect));
}

void WriteProcessedImage(Image::IImageServices& services, const Image::IImage& image, int32_t pageId)
{
    PageImageLibrary::WriteImageFile(
        services, GetWorkspaceItemFilePath(pageId, PageFileProcessed), image,
        *PageImageLibrary::SaveParams(services, Image::FF_Tiff,
                                      PageImageLibrary::TiffCompression(image.GetColorType())));
}

// The file being added and how far it got.
struct CImageFilePipeline::CFile
{
    CFile(const CUnicodeString& path, CImageFilePipeline::TTransfer transfer, const Image::CImageInfo& knownPage)
        : Path(path), Transfer(transfer), KnownPage(knownPage)
    {
    }

    bool Moves() const { return Transfer == CImageFilePipeline::TTransfer::Move; }
    bool IsKnown() const { return KnownPage.Width > 0 && KnownPage.Height > 0; }

    CUnicodeString Path;
    CImageFilePipeline::TTransfer Transfer;
    Image::CImageInfo KnownPage;
    // The file as checked and opened; none until it opened.
    std::optional<CImageFileSource> Source;
    // Where its pages are read: the opened file; after a retry, its copy in the workspace (null: to be
    // opened again).
    CPtr<Image::IImageDocument> Pages;
    bool MultiPage = false;
    int32_t PageCount = 1;
    // The copy in the workspace: the raw image of a multipage file, or the page identifier whose page
    // image file is the copy of a single image (and which its page takes); -1 until it is placed.
    int32_t RawId = -1;
    int32_t CopyId = -1;
    QByteArray Digest;
    // The page being added, the halves of it added, and the identifier set aside for what comes next.
    int32_t Index = 0;
    int32_t HalvesAdded = 0;
    int32_t PageId = -1;
    bool PlacingFailed = false;
    // A page of the file went into the workspace, in this pass or in an earlier one that stopped inside it.
    bool TakenIn = false;
    // The file as read ahead; after a retry it is read here.
    std::shared_ptr<CImageFileReadAhead::CFile> Ahead;
    bool ReadHere = false;
    // The page being added as decoded at full size, while it is needed: the halves of a split page are cut
    // from it.
    CPtr<Image::IImage> Image;
};

CImageFilePipeline::CImageFilePipeline(CWorkspace& workspace, IImageFilePageSink& sink, bool followLinks,
                                       bool readEveryPage)
    : m_workspace(workspace), m_sink(sink), m_services(PageImageLibrary::ImageServices()), m_followLinks(followLinks),
      m_readEveryPage(readEveryPage), m_splitA3(CSetup<bool>(u"Shell/Batch"_s, u"SplitA3Page"_s, false).Get())
{
}

CImageFilePipeline::~CImageFilePipeline() = default;

CImageFileReadAhead::CPlan CImageFilePipeline::Plan() const
{
    CImageFileReadAhead::CPlan plan;
    plan.FollowLinks = m_followLinks;
    plan.EveryPage = m_readEveryPage;
    plan.FullPages = m_sink.ProcessesPages() || m_sink.NeedsPagePixels();
    plan.SplitA3 = m_splitA3;
    // A page that is cleaned up is shown as it is stored.
    const IWorkspaceCallback* callback = m_workspace.GetCallback();
    plan.Previews = callback && callback->ShowsPagePreviews() && !m_sink.ProcessesPages();
    return plan;
}

void CImageFilePipeline::ReadAhead(const CArray<CUnicodeString>& paths, TTransfer transfer)
{
    m_readAhead.reset();
    if (paths.IsEmpty())
        return;
    CImageFileReadAhead::CPlan plan = Plan();
    plan.Digests = transfer == TTransfer::Move;
    m_readAhead = std::make_unique<CImageFileReadAhead>(plan, paths);
}

CImageFilePipeline::COutcome CImageFilePipeline::AddFile(const CUnicodeString& path, TTransfer transfer,
                                                         const Image::CImageInfo& knownPage)
{
    COutcome outcome;
    CFile file(path, transfer, knownPage);
    if (file.Moves()) {
        if (const std::optional<CPendingMoves::CRecord> earlier = EarlierMove(path)) {
            if (earlier->NextPage == -1) {
                m_originals.Add(*earlier);
                return outcome;
            }
            file.Index = earlier->NextPage;
            file.HalvesAdded = earlier->HalvesTaken;
            file.Digest = earlier->Digest;
            file.TakenIn = true;
        }
    }
    const auto end = qScopeGuard([&] {
        GiveBack(file);
        if (file.RawId != -1)
            m_workspace.ReleaseRawImage(file.RawId);
    });
    for (;;) {
        TDelivery delivery = Added;
        std::exception_ptr error;
        CUnicodeString failure;
        try {
            OpenFile(file);
            if (file.Index >= file.PageCount)
                break;
            delivery = DeliverNext(file);
        } catch (const CException& e) {
            error = std::current_exception();
            failure = e.GetMessage();
        } catch (const std::bad_alloc&) {
            error = std::current_exception();
            failure = CMemoryException().GetMessage();
        }

        if (!error) {
            if (delivery == AddedAndStop) {
                outcome.Go = false;
                break;
            }
            if (!m_sink.AfterPage())
                break;
            continue;
        }
        const TFailure answer = m_sink.OnFailure(path, failure);
        if (answer == Retry) {
            ReadAgain(file);
            continue;
        }
        GiveBack(file);
        file.Image = nullptr;
        if (answer == Raise)
            std::rethrow_exception(error);
        if (answer == Stop) {
            outcome.Go = false;
            break;
        }
        if (answer == SkipFile || !file.Source || file.PlacingFailed)
            break;
        // The page is given up: it counts as taken.
        ++file.Index;
        file.HalvesAdded = 0;
        NoteTakenIn(file);
    }
    outcome.PageCount = file.PageCount;
    if (file.Moves() && file.TakenIn && file.Source && file.Index >= file.PageCount)
        m_originals.Add(TakenInRecord(file, file.Index, file.HalvesAdded));
    return outcome;
}

std::optional<CPendingMoves::CRecord> CImageFilePipeline::EarlierMove(const CUnicodeString& path)
{
    const CPendingMoves::CRecord* record = m_workspace.PendingMoves.Find(path);
    if (!record)
        return std::nullopt;
    if (IsUnchanged(*record) && m_workspace.HasPageFromFile(path))
        return *record;
    m_workspace.ForgetPendingMove(path);
    return std::nullopt;
}

bool CImageFilePipeline::IsUnchanged(const CPendingMoves::CRecord& original) const
{
    CFileIdentity identity;
    return GetFileIdentity(original.Path, m_followLinks, identity) && identity == original.Identity &&
           !original.Digest.isEmpty() && GetFileDigest(original.Path) == original.Digest;
}

CPendingMoves::CRecord CImageFilePipeline::TakenInRecord(const CFile& file, int32_t nextPage, int32_t halvesTaken)
{
    const bool left = nextPage < file.PageCount;
    return {file.Path, file.Source->GetIdentity(), file.Digest, left ? nextPage : -1, left ? halvesTaken : 0};
}

void CImageFilePipeline::NoteTakenIn(const CFile& file)
{
    if (file.Moves() && file.TakenIn)
        m_workspace.AddPendingMove(TakenInRecord(file, file.Index, file.HalvesAdded));
}

// Opens the file, or, after a retry, its copy in the workspace.
void CImageFilePipeline::OpenFile(CFile& file)
{
    if (!file.Source) {
        if (file.IsKnown())
            file.Source.emplace(file.Path, file.KnownPage);
        else if (m_readAhead && !file.ReadHere && (file.Ahead = m_readAhead->TakeFile(file.Path)))
            file.Source.emplace(m_readAhead->TakeSource(*file.Ahead));
        else
            file.Source.emplace(file.Path, m_followLinks);
        file.Pages = file.Source->GetDocument();
        file.MultiPage = file.Source->IsMultiPage();
        file.PageCount = file.Source->GetPageCount();
    } else if (!file.Pages) {
        file.Pages = file.MultiPage ? m_services->OpenImageFile(GetWorkspaceItemFilePath(file.RawId, PageFileRaw), 0)
                                    : m_services->OpenImageFile(GetWorkspaceItemFilePath(file.CopyId, PageFileImage),
                                                                Image::OF_SingleImage);
    }
}

CPtr<Image::IImage> CImageFilePipeline::ReadPage(CFile& file, int32_t index, PagePreviews::CPreviewFiles& previews)
{
    std::optional<CImageFileReadAhead::CPage> page;
    if (file.Ahead && !file.ReadHere)
        page = m_readAhead->TakePage(*file.Ahead, index);
    if (!page)
        page = CImageFileReadAhead::ReadPage(Plan(), *file.Pages, index);
    if (page->Error)
        std::rethrow_exception(page->Error);
    previews = std::move(page->Previews);
    return page->Image;
}

// One page, or one half of a split page, read, placed and handed to the sink.
TDelivery CImageFilePipeline::DeliverNext(CFile& file)
{
    const int32_t index = file.MultiPage ? file.Index : 0;
    const bool placed = file.MultiPage ? file.RawId != -1 : file.CopyId != -1;
    // The previews go with the page only once it is in the workspace: its identifier may be handed out again.
    PagePreviews::CPreviewFiles previews;
    int32_t previewsOf = -1;
    const auto dropPreviews = qScopeGuard([&] {
        PagePreviews::RemovePreviewFiles(previews);
        if (previewsOf != -1) {
            RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(previewsOf, PageFileSmallThumbnail));
            RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(previewsOf, PageFileTinyThumbnail));
        }
    });
    if (file.HalvesAdded == 0 && !file.IsKnown() && (m_readEveryPage || !placed)) {
        // Decoded before anything refers to it: a page that cannot be read fails by itself, and a file whose
        // first page cannot be read is neither placed nor taken.
        file.Image = ReadPage(file, index, previews);
    }
    if (!placed)
        PlaceFile(file);
    if (file.PageId == -1)
        file.PageId = m_workspace.AllocatePageID();

    CImageFilePage page{file.MultiPage ? file.RawId : -1, index, file.PageId, file.Path, index, {}, {}};
    bool landscape = false;
    const bool split = m_splitA3 && IsA3Page(file.Pages->GetPageInfo(index), landscape);
    const bool first = file.HalvesAdded == 0;
    const bool converted = split || m_sink.ProcessesPages();
    // A page taken on trust is decoded once its pixels are wanted.
    if (!file.Image && (converted || m_sink.NeedsPagePixels()))
        file.Image = file.Pages->GetPage(index);
    if (converted) {
        const CPtr<Image::IImage> stored =
            split ? CutA3Half(*m_services, *file.Image, landscape, first) : m_sink.ProcessPage(*file.Image);
        WriteProcessedImage(*m_services, *stored, file.PageId);
        page.RawId = -1;
        page.RawIndex = -1;
        page.Processed = stored;
        // They show the page as it was read.
        PagePreviews::RemovePreviewFiles(previews);
    } else {
        if (m_sink.NeedsPagePixels())
            page.Decoded = file.Image;
        if (!previews.Small.isEmpty())
            previewsOf = page.PageId;
        PagePreviews::PlacePreviewFiles(previews, page.PageId);
    }
    if (!split || !first)
        file.Image = nullptr;

    // Where the file stands once this page, or half, is taken.
    const int32_t nextIndex = split && first ? file.Index : file.Index + 1;
    const int32_t nextHalves = split && first ? 1 : 0;
    // The page goes in inside the delivery, where a save may come (the page's event scripts may wait while
    // others save): such a save holds the record as it stands with the page once the page is in. Only a
    // moving import has a record; an import of copies that a script runs meanwhile leaves it alone.
    if (file.Moves())
        m_workspace.PendingMoves.BeginHandOver(TakenInRecord(file, nextIndex, nextHalves), page.PageId);
    const auto handedOver = qScopeGuard([&] {
        if (file.Moves())
            m_workspace.PendingMoves.EndHandOver();
    });
    const TDelivery delivery = m_sink.DeliverPage(page);
    if (delivery == Dropped)
        m_workspace.FreePageID(page.PageId);
    else
        previewsOf = -1;
    if (delivery != Dropped && page.RawId != -1)
        m_workspace.AddRawImageRef(page.RawId);
    file.PageId = -1;

    // A single image's copy stays only as the image of a page that took it unchanged; the halves of a
    // split page are cut from the image in memory.
    if (!file.MultiPage && converted && page.PageId == file.CopyId)
        RemoveFileIgnoreErrors(GetWorkspaceItemFilePath(file.CopyId, PageFileImage));
    file.Index = nextIndex;
    file.HalvesAdded = nextHalves;
    file.TakenIn = true;
    NoteTakenIn(file);
    return delivery;
}

// Copies the file into the workspace, or renames it there when it is taken: a multipage file to a new raw
// image, a single image to the page image file of the identifier its page takes.
void CImageFilePipeline::PlaceFile(CFile& file)
{
    file.PlacingFailed = true;
    const int32_t id = file.MultiPage ? m_workspace.AllocateRawImageID(1) : m_workspace.AllocatePageID();
    const CUnicodeString copy = GetWorkspaceItemFilePath(id, file.MultiPage ? PageFileRaw : PageFileImage);
    try {
        if (file.MultiPage)
            FileSystem::CreateFolder(FileSystem::GetDrivePath(copy));
        if (file.Transfer == TTransfer::Take) {
            MoveFileSafe(copy, file.Path);
            m_taken.Add(file.Path);
            // A page not read yet is read where it lies now, if its pixels are needed.
            if (file.IsKnown() && !file.MultiPage)
                file.Pages = Image::OpenKnownImageDocument(copy, file.KnownPage);
        } else {
            // The copy is the content that was read and checked, whatever became of the file since.
            const Image::CImageFileBytes& bytes = file.Source->GetBytes();
            if (bytes.Data)
                WriteCopyKeepWritable(copy, bytes.Data.get(), bytes.Size, file.Source->GetPermissions());
            else
                CopyFileKeepWritable(copy, file.Path);
            // The original is removed only while its content is still the copy's.
            if (file.Moves() && (file.Digest = bytes.Data ? file.Source->GetDigest() : GetFileDigest(copy)).isEmpty())
                FileSystem::ThrowSystemError(EIO, copy);
        }
    } catch (...) {
        if (file.MultiPage)
            m_workspace.ReleaseRawImage(id);
        else
            m_workspace.FreePageID(id);
        throw;
    }
    if (file.MultiPage) {
        file.RawId = id;
    } else {
        file.CopyId = id;
        file.PageId = id;
    }
    file.PlacingFailed = false;
}

// Before a retry: the page's new identifier is set aside again, and the file is read again, from its copy
// once that is placed.
void CImageFilePipeline::ReadAgain(CFile& file)
{
    file.Ahead = nullptr;
    file.ReadHere = true;
    file.Image = nullptr;
    if (file.PageId != -1 && file.PageId != file.CopyId) {
        m_workspace.FreePageID(file.PageId);
        file.PageId = -1;
    }
    if (file.RawId == -1 && file.CopyId == -1)
        file.Source.reset();
    else if (FileSystem::Exists(file.MultiPage ? GetWorkspaceItemFilePath(file.RawId, PageFileRaw)
                                               : GetWorkspaceItemFilePath(file.CopyId, PageFileImage)))
        file.Pages = nullptr;
}

// Gives back the identifier set aside for a page that was not added.
void CImageFilePipeline::GiveBack(CFile& file)
{
    if (file.PageId == -1)
        return;
    m_workspace.FreePageID(file.PageId);
    if (file.PageId == file.CopyId)
        file.CopyId = -1;
    file.PageId = -1;
}

void CImageFilePipeline::RemoveOriginals(CHashTable<CUnicodeString>& removed)
{
    for (const CUnicodeString& path : std::exchange(m_taken, {}))
        removed.Add(path);
    // A record is forgotten only once its file's removal is on the disk: a crash can then not bring back
    // a file whose record is gone, which would be imported twice.
    QStringList forget;
    QStringList gone;
    for (const CPendingMoves::CRecord& original : std::exchange(m_originals, {})) {
        const bool unchanged = IsUnchanged(original);
        if (unchanged)
            RemoveHandedOverFile(original.Path);
        else if (FileSystem::Exists(original.Path))
            WriteLogRecord(Messages::Format(u"MSG_PY_LOG_IMPORTED_FILE_CHANGED"_s, {original.Path}), {}, true, false);
        if (!FileSystem::Exists(original.Path)) {
            removed.Add(original.Path);
            gone << original.Path;
            forget << original.Path;
        } else if (!unchanged) {
            // A file that could not be removed stays recorded: the next pass tries again instead of importing it.
            forget << original.Path;
        }
    }
    try {
        FileSystem::SyncFoldersOf(gone);
    } catch (const CException& e) {
        // The records stay until the next start, which forgets those whose files are gone.
        WriteLogRecord(e.GetMessage(), {}, true, true);
        return;
    }
    for (const CUnicodeString& path : std::as_const(forget))
        m_workspace.ForgetPendingMove(path);
}

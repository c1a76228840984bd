#pragma once

#include "Platform/Image/EncodedPage.h"
#include "Platform/Image/Image.h"
#include "Platform/Objects/HashTable.h"
#include "Workspace/Items/WorkspaceItem.h"

#include <QImage>
#include <QRect>

#include <optional>

class CDocument;
class CPageSizeCheckingOptions;
class CPageTransformParams;

// Where a page came from: a file (its folder, its name and the page's index in it) or, for pages that
// came from no file, a free description such as the scanner's name.
class CPageSourceInfo
{
public:
    CPageSourceInfo() = default;
    // With index -1 the text is the description; otherwise it is the path of the file.
    CPageSourceInfo(const CUnicodeString& text, int32_t pageIndex);

    CUnicodeString SourceDetails;
    // The folder of the file, with its trailing separator.
    CUnicodeString SourcePath;
    // The file's name with its extension.
    CUnicodeString SourceFile;
    // -1 when the page did not come from a file.
    int32_t SourceFilePageIndex = -1;

    bool operator==(const CPageSourceInfo&) const = default;
};

// One page image of a batch, directly in the batch or in one of its documents. Id names the page's
// files and is unique in the workspace; RawId names a raw image file that several pages may share.
class CPage : public CWorkspaceItem
{
public:
    CPage(int32_t itemId, int32_t rawId, int32_t rawIndex, int32_t id, int32_t modificationNumber,
          const CPageSourceInfo& sourceInfo, int32_t qvPageId, int32_t qvPageVersion);
    ~CPage() override;

    int32_t GetType() const override { return ItemType::Page; }
    // "Page n", n counting the pages of the batch from 1.
    CUnicodeString GetName() const override;
    CBatch* GetBatch() const override;
    bool Serialize(CXmlElement element, bool reading, bool forExport) override;
    // A page has no children: always "ERR_PY_WORKSPACE_CORRUPTED".
    CWorkspaceItem* CreateChild(int32_t kind) override;
    bool IsSelected() const override { return m_selected; }
    void SetSelected(bool selected) override;
    bool IsExportedByTask(int32_t taskId) const override { return m_exportedByTasks.Has(taskId); }
    void SetExportedByTask(int32_t taskId, bool exported) override { SetTaskMark(m_exportedByTasks, taskId, exported); }
    void ClearExportedByTasks() override { ClearTaskMarks(m_exportedByTasks); }
    int32_t GetClipboardMark() const override { return m_clipboardMark; }
    void SetClipboardMark(int32_t mark) override { m_clipboardMark = mark; }
    int32_t GetId() const override { return m_itemId; }
    CWorkspaceItemKey GetItemKey() const override;
    // The document the page is in; null for a page directly in its batch.
    virtual CDocument* GetDocument() const;

    int32_t GetIndexInBatch() const { return m_indexInBatch; }
    const CHashTable<int32_t>& GetExportedByTasks() const { return m_exportedByTasks; }
    // Numbers the page after the page before it in the batch (null for the first page), which a walk
    // through the batch has at hand; true when the number changed.
    bool UpdateIndexInBatch(const CPage* previous);

    // The page image from the best of the page's files that exists, its geometry taken over; null when
    // none can be opened (the first failure is shown as a warning).
    CPtr<Image::IImage> GetImage();
    // The size and resolution of the page image from the headers of its file, without decoding it, the
    // geometry taken over; none when they cannot be read so.
    std::optional<Image::CImageInfo> ReadImageInfo();
    // The page image as the compressed data of its file, for a writer to take over without decoding it
    // (EncodedPage.h); none when it is stored in another way or cannot be read that way. The geometry is
    // taken over as by GetImage.
    std::optional<Image::CEncodedPage> GetEncodedImage();
    // The tiny or small preview: made from the image on the first request and kept as a file of the page
    // identifier. Null without an image.
    CPtr<Image::IImage> GetPreviewImage(bool tiny);
    // Makes the small preview file as GetPreviewImage(false) does, without opening it when it is there.
    void MakeSmallPreview();
    // The image file was found with this geometry: the page is no longer missing.
    void TakeOverGeometry(const Image::CImageInfo& info);
    // The image is missing: the geometry comes from the server thumbnail, or is the placeholder.
    void MarkImageMissing();
    // The bitmap of the server thumbnail, read on first use; only for a page with HasServerThumbnail.
    const QImage& GetServerThumbnail();
    void FreeThumbnailBitmap() { ServerThumbnailBitmap = QImage(); }
    // Applies a transformation (PageTransformKind) under a new page identifier, with undo. quiet goes to
    // the page that the second part of a split becomes.
    void Transform(int32_t kind, const CPageTransformParams& params, bool quiet);
    // Rebuilds CheckWarnings against the page-size limits of the batch's type (or the limits given, those of
    // that type).
    void CheckPageSize();
    void CheckPageSize(const CPageSizeCheckingOptions& limits);
    // Point the page at other image files; the old identifiers go to an undo event, which owns them from
    // then on. A modification number of -1 raises the present one by one.
    void SetID(int32_t id, int32_t modificationNumber);
    void SetRawID(int32_t rawId, int32_t rawIndex, int32_t id, const CPageSourceInfo& sourceInfo,
                  int32_t modificationNumber);

    CItemValue<int32_t, CPage> Id;
    CItemValue<int32_t, CPage> RawId;
    CItemValue<int32_t, CPage> RawIndex;
    // (0, 0, width, height) of the image once known; a placeholder size until then.
    QRect ImageRect{0, 0, 210, 297};
    bool IsGeometryKnown = false;
    int32_t XResolution = -1;
    // Raised by every change of Id or RawId.
    CItemValue<int32_t, CPage> ModificationNumber;
    bool IsImageMissing = false;
    CItemValue<CPageSourceInfo, CPage> SourceInfo;
    // The warnings of the last page-size check, each followed by a line break.
    CUnicodeString CheckWarnings;
    CItemValue<int32_t, CPage> QVPageID;
    CItemValue<int32_t, CPage> QVPageVersion;
    bool HasServerThumbnail = false;
    // Made from the server thumbnail on first use; null until then.
    QImage ServerThumbnailBitmap;

private:
    CPtr<Image::IImage> PreviewImage(bool tiny, bool open);

    int32_t m_itemId;
    int32_t m_indexInBatch = -1;
    bool m_selected = false;
    int32_t m_clipboardMark = ClipboardMark::None;
    CHashTable<int32_t> m_exportedByTasks;
};

// The tile that stands for an empty document in the page view; never part of the tree.
class CEmptyDocumentPage : public CPage
{
public:
    explicit CEmptyDocumentPage(CDocument* document);

    CDocument* GetDocument() const override { return m_document; }

private:
    CDocument* m_document;
};

#pragma once

#include "PageView/Model/ViewRect.h"

#include <cstdint>

class CDocument;
class CPage;
class CThumbnailImageNode;
class CThumbnailImageStorage;

// One cell of the page view: the picture of a page, or the place of an empty document (then its item is
// a placeholder page outside the tree, which the tile owns). The tile knows where the picture lies in its
// cell, maps points between the page and the view, asks the storage for its picture and applies erase and
// crop to its page. Drawing it is the view's.
class CPageThumbnail
{
public:
    CPageThumbnail(CPage* item, CThumbnailImageStorage* storage);
    CPageThumbnail(const CPageThumbnail&) = delete;
    CPageThumbnail& operator=(const CPageThumbnail&) = delete;
    virtual ~CPageThumbnail();

    CPage* GetItem() const { return m_item; }
    // The page, or the document for the tile of an empty document.
    class CWorkspaceItem* GetKeyItem() const;
    // The item's document; null for a page directly in its batch.
    CDocument* GetDocument() const;
    bool IsPlaceholder() const;
    const CViewRect& GetTileRect() const { return m_tileRect; }
    const CViewRect& GetImageRect() const { return m_imageRect; }
    CThumbnailImageNode* GetImageNode() const { return m_node; }
    int32_t GetModificationNumber() const { return m_modificationNumber; }

    void SetTileRect(const CViewRect& rect);
    // The picture's place from the page's geometry, which the page may have learnt meanwhile; until it
    // knows it, the page's placeholder size stands for it.
    void UpdateImageRect();

    // In a batch that fulfils a rescan task, the icon of the page's state on the server: 0 a server page
    // that was changed, 1 a new page in a server document, 2 a page outside the server's documents (directly
    // in the batch, in a new document or in one whose rescan is confirmed). -1: no icon.
    int32_t GetServerStateIcon() const;
    // Where that icon stands, given the rectangle of the page number.
    QPoint GetServerStateIconPosition(const CViewRect& number, QSize icon) const;

    // The document band (empty without a document); the neighbouring tiles of the view's list decide
    // where it is inset.
    CViewRect GetDocumentBandRect(const CPageThumbnail* previous, const CPageThumbnail* next) const;
    bool IsOnLabelStrip(QPoint point, const CPageThumbnail* previous, const CPageThumbnail* next) const;

    QPoint PageToTile(QPoint point) const;
    QPoint TileToPage(QPoint point) const;
    CViewRect TileRectToPage(const CViewRect& rect) const;

    // Makes sure the storage works on this tile's picture.
    void RequestImage();
    // Drops the picture and asks for a new one at once.
    void ReloadImage();
    void DetachImageNode() { m_node = nullptr; }

    // Apply the transformation to the page for a rectangle in document coordinates, with undo, and save
    // the workspace. Errors of the transformation pass to the caller.
    void Erase(const CViewRect& rect);
    void Crop(const CViewRect& rect);

private:
    CViewRect GetPageRect() const;
    bool IsImageSmall() const;
    void Transform(int32_t kind, const CViewRect& rect);

    CPage* m_item;
    CViewRect m_tileRect;
    CViewRect m_imageRect;
    CThumbnailImageStorage* m_storage;
    CThumbnailImageNode* m_node = nullptr;
    int32_t m_modificationNumber;
};

#pragma once

#include "PageView/Model/ViewRect.h"
#include "Workspace/PageImages/PagePreviewJob.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

class CPage;
class CThumbnailImageNode;

// One request of the thumbnail storage: the tiny preview of a page (stage 1) or its small preview scaled to
// the tile's picture (stage 2); a stage 1 of a node that will want a scaled picture brings it at once from
// the same decoded page. Running it is image work only; the storage applies the result to the node back on
// the user-interface thread, when the node is still there.
class CThumbnailJob
{
public:
    // tileRect: the tile's cell, from which the picture's size follows once the page's geometry is known.
    CThumbnailJob(CThumbnailImageNode* node, const CPage& page, bool preview, bool scaled, const CViewRect& tileRect);

    // Any thread, once.
    void Run();

    // The node the result is for; null once the node is gone or no longer waits for it (user-interface
    // thread only).
    CThumbnailImageNode* Node;
    const bool Preview;
    CPagePreviewJob Previews;
    // The small preview scaled to the picture's size when a scaled picture was asked for, else null; the
    // size of the tile's image rectangle it was made for.
    QImage Scaled;
    QSize Target;

    // The size of the scaled picture of a picture (the small preview) for a tile's image rectangle of the
    // target size: the picture fitted into it, rounded to whole pixels.
    static QSize GetScaledSize(QSize picture, QSize target);

private:
    const bool m_scaled;
    const CViewRect m_tileRect;
    // The page's image rectangle as the page knew it; the geometry the job learns replaces it.
    const CViewRect m_pageRect;
};

// Runs the storage's jobs away from the user-interface thread and hands each back on it.
class IThumbnailLoader
{
public:
    virtual ~IThumbnailLoader() = default;
    // How many jobs may run at once.
    virtual int32_t GetCapacity() const = 0;
    // Runs the job; `done` is called later on the calling thread by its event loop, never inside Start.
    // Jobs still running when the loader is destroyed are waited for and their `done` is not called.
    virtual void Start(std::shared_ptr<CThumbnailJob> job, std::function<void()> done) = 0;
};

// The program's loader: a few worker threads of its own.
std::unique_ptr<IThumbnailLoader> CreateThumbnailLoader();

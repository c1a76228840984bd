#include "PageView/Model/ThumbnailLoader.h"

#include "PageView/Model/PageViewGeometry.h"
#include "Platform/Objects/RoundDiv.h"
#include "Platform/Objects/ThreadHandover.h"
#include "Workspace/Items/Page.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace
{
CViewRect PageRectOf(const CPage& page)
{
    const QRect& r = page.ImageRect;
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// At most this many pages are decoded at once: enough to fill a screen of tiles quickly, and no more, so
// that the rest of the machine keeps its share.
constexpr int32_t MaxLoaderThreads = 4;

class CThreadThumbnailLoader : public IThumbnailLoader
{
public:
    CThreadThumbnailLoader() { m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, MaxLoaderThreads)); }
    ~CThreadThumbnailLoader() override
    {
        m_pool.clear();
        m_pool.waitForDone();
    }

    int32_t GetCapacity() const override { return m_pool.maxThreadCount(); }

    void Start(std::shared_ptr<CThumbnailJob> job, std::function<void()> done) override
    {
        QObject* context = &m_context;
        m_pool.start(HandedOver([job = std::move(job), done = std::move(done), context]() mutable {
            job->Run();
            // The job goes with the call; a call dropped with the loader drops the job and its files.
            QMetaObject::invokeMethod(context, HandedOver([job = std::move(job), done = std::move(done)] { done(); }),
                                      Qt::QueuedConnection);
        }));
    }

private:
    QObject m_context;
    QThreadPool m_pool;
};
} // namespace

CThumbnailJob::CThumbnailJob(CThumbnailImageNode* node, const CPage& page, bool preview, bool scaled,
                             const CViewRect& tileRect)
    : Node(node), Preview(preview), Previews(page, preview, scaled), m_scaled(scaled), m_tileRect(tileRect),
      m_pageRect(PageRectOf(page))
{
}

QSize CThumbnailJob::GetScaledSize(QSize picture, QSize target)
{
    // The smaller of target width / w and target height / h.
    int64_t num = target.width();
    int32_t den = picture.width();
    if (int64_t(target.height()) * picture.width() < int64_t(target.width()) * picture.height()) {
        num = target.height();
        den = picture.height();
    }
    return {std::max(1, int32_t(RoundDiv(picture.width() * num, den))),
            std::max(1, int32_t(RoundDiv(picture.height() * num, den)))};
}

void CThumbnailJob::Run()
{
    Previews.Run();
    if (!m_scaled || Previews.Small.isNull())
        return;
    const std::optional<Image::CImageInfo>& geometry = Previews.GetGeometry();
    const CViewRect page = geometry ? CViewRect{0, 0, geometry->Width, geometry->Height} : m_pageRect;
    Target = PageViewGeometry::GetImageRect(page, m_tileRect).Size();
    if (!Target.isEmpty())
        Scaled = Previews.Small.scaled(GetScaledSize(Previews.Small.size(), Target), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    Previews.Small = QImage();
}

std::unique_ptr<IThumbnailLoader> CreateThumbnailLoader()
{
    return std::make_unique<CThreadThumbnailLoader>();
}

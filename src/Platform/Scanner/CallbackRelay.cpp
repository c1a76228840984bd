#include "Platform/Scanner/CallbackRelay.h"

#include "Platform/Objects/Warning.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

namespace Imbrel
{
namespace
{
const QEvent::Type g_reportEventType = QEvent::Type(QEvent::registerEventType());

class CScannedImage : public IScannedImage
{
public:
    CScannedImage(const CUnicodeString& path, const CScannedPageSize& page) : m_path(path), m_page(page) {}
    CUnicodeString GetFilePath() const override { return m_path; }
    CScannedPageSize GetPageSize() const override { return m_page; }

private:
    CUnicodeString m_path;
    CScannedPageSize m_page;
};
} // namespace

class CCallbackRelay::CReport : public QEvent
{
public:
    enum TKind
    {
        PageStarted,
        ImageReady,
        Error,
        Stalled,
        Finished
    };

    explicit CReport(TKind kind) : QEvent(g_reportEventType), Kind(kind) {}

    TKind Kind;
    CUnicodeString Path;
    CScannedPageSize Page;
    std::unique_ptr<CException> Failure;
};

CCallbackRelay::CCallbackRelay(IScanCallback* callback) : m_callback(callback)
{
    PY_ASSERT(callback && QCoreApplication::instance());
}

CCallbackRelay::~CCallbackRelay()
{
    std::lock_guard lock(m_mutex);
    for (const CUnicodeString& path : std::as_const(m_undeliveredFiles))
        QFile::remove(path);
}

void CCallbackRelay::PostPageStarted()
{
    Post(std::make_unique<CReport>(CReport::PageStarted));
}

void CCallbackRelay::PostImageReady(const CUnicodeString& path, const CScannedPageSize& page)
{
    {
        std::lock_guard lock(m_mutex);
        m_undeliveredFiles.append(path);
    }
    auto report = std::make_unique<CReport>(CReport::ImageReady);
    report->Path = path;
    report->Page = page;
    Post(std::move(report));
}

void CCallbackRelay::PostError(const CException& error)
{
    auto report = std::make_unique<CReport>(CReport::Error);
    report->Failure = error.Clone();
    Post(std::move(report));
}

void CCallbackRelay::PostFinished()
{
    Post(std::make_unique<CReport>(CReport::Finished));
}

void CCallbackRelay::PostStalled(const CException& error)
{
    auto report = std::make_unique<CReport>(CReport::Stalled);
    report->Failure = error.Clone();
    Post(std::move(report));
}

// Posted under the lock that the delivery takes first: what the poster wrote into the report is seen there,
// also by thread checkers, which do not see into Qt's queue.
void CCallbackRelay::Post(std::unique_ptr<CReport> report)
{
    std::lock_guard lock(m_mutex);
    const bool end = report->Kind == CReport::Finished;
    QCoreApplication::postEvent(this, report.release());
    // The relay may go as soon as the end is in the queue; its destruction waits for the lock.
    if (end)
        m_finishPosted = true;
}

// Deleting the relay drops the reports still waiting for it.
void CCallbackRelay::Detach()
{
    m_callback = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_finishPosted)
            return;
    }
    if (m_deliveryDepth > 0)
        deleteLater();
    else
        delete this;
}

bool CCallbackRelay::event(QEvent* event)
{
    std::unique_lock lock(m_mutex);
    if (event->type() != g_reportEventType) {
        lock.unlock();
        return QObject::event(event);
    }
    CReport& report = *static_cast<CReport*>(event);
    const bool deliver = m_callback && !m_stalled;
    if (report.Kind == CReport::ImageReady && deliver)
        m_undeliveredFiles.removeOne(report.Path);
    lock.unlock();
    if (deliver) {
        // What the scan reports while the receiver hears of the stall is not delivered.
        if (report.Kind == CReport::Stalled)
            m_stalled = true;
        // The receiver may run a nested event loop, which delivers the next report inside this one.
        ++m_deliveryDepth;
        // Errors of the receiver are shown here: none may reach the event loop.
        try {
            Deliver(report);
        } catch (const CException& error) {
            Warning(error);
        } catch (const std::exception& error) {
            Warning(AnsiToUnicode(error.what()));
        }
        --m_deliveryDepth;
    }
    if (report.Kind == CReport::Stalled)
        m_callback = nullptr;
    if (report.Kind == CReport::Finished) {
        // While the receiver hears of a stall, it is still to hear the end.
        if (!m_stalled)
            m_callback = nullptr;
        deleteLater();
    }
    return true;
}

void CCallbackRelay::Deliver(CReport& report)
{
    switch (report.Kind) {
    case CReport::PageStarted:
        m_callback->OnPageStarted();
        break;
    case CReport::ImageReady: {
        CPtr<IScannedImage> image = MakeObject<CScannedImage>(report.Path, report.Page);
        m_callback->OnImageReady(image.Get());
        break;
    }
    case CReport::Error:
        m_callback->OnScanError(*report.Failure);
        break;
    case CReport::Stalled:
        m_callback->OnScanError(*report.Failure);
        // Unless the receiver was detached meanwhile.
        if (m_callback)
            m_callback->OnScanFinished();
        break;
    case CReport::Finished:
        m_callback->OnScanFinished();
        break;
    }
}
} // namespace Imbrel

#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scanner/Imbrel.h"

#include <QObject>

#include <memory>
#include <mutex>

namespace Imbrel
{
// Carries the reports of one scan from the SANE worker to the callback, as events posted to the thread
// that started the scan. It deletes itself once the end is delivered, or when it is detached; page files
// that were written but never reached the callback are then removed, for nobody else knows of them.
class CCallbackRelay : public QObject
{
public:
    // Made on the thread whose event loop delivers the reports.
    explicit CCallbackRelay(IScanCallback* callback);

    // Any thread; the reports arrive in the order posted. Nothing may be posted after PostFinished.
    void PostPageStarted();
    void PostImageReady(const CUnicodeString& path, const CScannedPageSize& page);
    void PostError(const CException& error);
    void PostFinished();

    // For a scan whose device stopped answering: once the reports posted before have arrived, the callback
    // hears the error and the end, and nothing more of the scan. The scan may still post; the relay stays
    // until its end arrives.
    void PostStalled(const CException& error);

    // The callback hears nothing more. Called on the relay's thread; the relay goes away at once when the scan
    // has posted its end, else when that end arrives.
    void Detach();

protected:
    bool event(QEvent* event) override;

private:
    class CReport;

    ~CCallbackRelay() override;
    void Post(std::unique_ptr<CReport> report);
    void Deliver(CReport& report);

    IScanCallback* m_callback;
    int m_deliveryDepth = 0;
    // The receiver was told of a stall: it hears nothing more of the scan.
    bool m_stalled = false;
    // Guards the files and whether the end was posted.
    std::mutex m_mutex;
    QStringList m_undeliveredFiles;
    bool m_finishPosted = false;
};
} // namespace Imbrel

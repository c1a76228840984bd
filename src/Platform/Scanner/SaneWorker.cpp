#include "Platform/Scanner/SaneWorker.h"

#include <sane/sane.h>

namespace Imbrel
{
// The process's worker and the number of its users.
class CSaneWorker::CRegistry
{
public:
    static std::shared_ptr<CSaneWorker> Acquire()
    {
        std::lock_guard lock(s_mutex);
        if (!s_worker) {
            auto* worker = new CSaneWorker;
            const SANE_Status status = worker->Call([] {
                SANE_Int version = 0;
                return sane_init(&version, nullptr);
            });
            if (status != SANE_STATUS_GOOD) {
                delete worker;
                GenerateCheck(QStringLiteral("ERR_SCANNER_SERVICE"), AnsiToUnicode(sane_strstatus(status)));
            }
            worker->m_saneStarted = true;
            s_worker = worker;
        }
        ++s_users;
        return std::shared_ptr<CSaneWorker>(s_worker, [](CSaneWorker*) { Release(); });
    }

private:
    static void Release()
    {
        std::lock_guard lock(s_mutex);
        if (--s_users > 0)
            return;
        delete s_worker;
        s_worker = nullptr;
    }

    static inline std::mutex s_mutex;
    static inline CSaneWorker* s_worker = nullptr;
    static inline int s_users = 0;
};

std::shared_ptr<CSaneWorker> CSaneWorker::Acquire()
{
    return CRegistry::Acquire();
}

CSaneWorker::CSaneWorker() : m_thread([this] { Run(); })
{
}

// Ends SANE after the tasks still waiting, then the thread.
CSaneWorker::~CSaneWorker()
{
    if (m_saneStarted)
        Post([] { sane_exit(); });
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CSaneWorker::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CSaneWorker::Run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
} // namespace Imbrel

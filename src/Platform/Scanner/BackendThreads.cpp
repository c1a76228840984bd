#include "Platform/Scanner/BackendThreads.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace Imbrel
{
namespace
{
// At most 15 characters, as the system keeps them.
constexpr char g_workerName[] = "SANE worker";

bool HasWorkerName(pid_t id)
{
    QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(id));
    return name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == g_workerName;
}
} // namespace

void CBackendThreads::NameWorker()
{
    pthread_setname_np(pthread_self(), g_workerName);
}

CBackendThreads CBackendThreads::Running()
{
    CBackendThreads threads;
    const pid_t worker = gettid();
    for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t id = pid_t(entry.toInt(&number));
        if (number && id != worker && HasWorkerName(id))
            threads.m_ids.push_back(id);
    }
    std::sort(threads.m_ids.begin(), threads.m_ids.end());
    return threads;
}

CBackendThreads CBackendThreads::StartedSince(const CBackendThreads& earlier) const
{
    CBackendThreads started;
    std::set_difference(m_ids.begin(), m_ids.end(), earlier.m_ids.begin(), earlier.m_ids.end(),
                        std::back_inserter(started.m_ids));
    return started;
}

// A thread has no way to hear of another's end but joining it, which only its starter may do: the threads'
// entries are looked at until they are gone.
bool CBackendThreads::WaitForEnd(std::chrono::milliseconds limit) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (std::none_of(m_ids.begin(), m_ids.end(), HasWorkerName))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace Imbrel

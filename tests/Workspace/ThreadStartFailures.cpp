#include "ThreadStartFailures.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Starts still allowed; below 0 when every start is.
std::atomic<int> g_allowed{-1};
std::atomic<int> g_refused{0};
} // namespace

CThreadStartFailures::CThreadStartFailures(int allowed)
{
    g_refused = 0;
    g_allowed = allowed;
}

CThreadStartFailures::~CThreadStartFailures()
{
    g_allowed = -1;
}

int CThreadStartFailures::Refused()
{
    return g_refused;
}

// This program's definition comes before the C library's (and a sanitizer's), which it passes each start on to.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument)
{
    using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<TCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (!next) {
        std::fprintf(stderr, "no library definition of pthread_create\n");
        std::abort();
    }
    for (int allowed = g_allowed.load(); allowed >= 0;) {
        if (allowed == 0) {
            ++g_refused;
            return EAGAIN;
        }
        if (g_allowed.compare_exchange_weak(allowed, allowed - 1))
            break;
    }
    return next(thread, attributes, routine, argument);
}

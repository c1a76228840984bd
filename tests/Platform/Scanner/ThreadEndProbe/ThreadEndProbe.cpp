// Starts the SANE worker, then ends a thread while another one loads a library that waits inside the load.
// Exits with 0 when the thread ended meanwhile, 1 when its end waited for the dynamic loader, 2 when the
// worker or the load failed.
#include "Platform/Scanner/SaneWorker.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <thread>

namespace
{
std::promise<bool> g_held;
std::shared_future<void> g_released;

void* EndAtOnce(void*)
{
    pthread_exit(nullptr);
}
} // namespace

// Called by the library while it is being loaded.
extern "C" [[gnu::visibility("default")]] void LoaderHeld()
{
    g_held.set_value(true);
    g_released.wait();
}

int main()
{
    setenv("SANE_CONFIG_DIR", PELLARY_SANE_CONFIG_DIR, 1);
    std::shared_ptr<Imbrel::CSaneWorker> worker;
    try {
        worker = Imbrel::CSaneWorker::Acquire();
    } catch (const CException& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.GetMessage()));
        return 2;
    }
    std::promise<void> release;
    g_released = release.get_future().share();
    std::thread load([] {
        if (!dlopen(PELLARY_LOADER_HOLD_LIBRARY, RTLD_NOW)) {
            std::fprintf(stderr, "%s\n", dlerror());
            g_held.set_value(false);
        }
    });
    if (!g_held.get_future().get()) {
        load.join();
        return 2;
    }

    pthread_t thread;
    if (pthread_create(&thread, nullptr, EndAtOnce, nullptr) != 0)
        return 2;
    timespec limit{};
    clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 30;
    const bool ended = pthread_timedjoin_np(thread, nullptr, &limit) == 0;
    release.set_value();
    load.join();
    if (!ended) {
        std::fprintf(stderr, "The thread's end waited for the library load.\n");
        pthread_join(thread, nullptr);
    }
    return ended ? 0 : 1;
}

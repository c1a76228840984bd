#include "Platform/Scripting/VBScript/VBStack.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define PELLARY_VBSTACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELLARY_VBSTACK_ASAN 1
#endif
#endif
#ifdef PELLARY_VBSTACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// Address space only: pages are taken as the calls go deeper.
constexpr size_t kStackSize = size_t(1) << 30;
#ifdef PELLARY_VBSTACK_ASAN
// The address sanitizer cleans up after an exception only on a stack used less deep than 64 MB.
constexpr std::ptrdiff_t kUsable = 56 * 1024 * 1024;
#else
constexpr std::ptrdiff_t kUsable = std::ptrdiff_t(kStackSize);
#endif
// Left free below the deepest script call for the host's members and the library code they run.
constexpr std::ptrdiff_t kHostRoom = 8 * 1024 * 1024;

// The thread's large stack and the switch to it and back.
struct CThreadStack
{
    char* bottom = nullptr;
    bool active = false;
    ucontext_t caller{};
    ucontext_t callee{};
    const std::function<void()>* work = nullptr;
    std::exception_ptr error;
#ifdef PELLARY_VBSTACK_ASAN
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
#endif

    ~CThreadStack()
    {
        if (bottom)
            munmap(bottom, kStackSize);
    }

    void Reserve()
    {
        if (bottom)
            return;
        void* memory = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        bottom = static_cast<char*>(memory);
        // A guard page below: running over the end faults instead of writing into other memory.
        mprotect(bottom, size_t(sysconf(_SC_PAGESIZE)), PROT_NONE);
    }
};

thread_local CThreadStack t_stack;

void Enter()
{
#ifdef PELLARY_VBSTACK_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &t_stack.callerBottom, &t_stack.callerSize);
#endif
    try {
        (*t_stack.work)();
    } catch (...) {
        t_stack.error = std::current_exception();
    }
#ifdef PELLARY_VBSTACK_ASAN
    // The work is over: its fake frames go with it.
    __sanitizer_start_switch_fiber(nullptr, t_stack.callerBottom, t_stack.callerSize);
#endif
    // Returning resumes the caller through the context's link.
}
} // namespace

namespace VBStack
{
void Run(const std::function<void()>& work)
{
    if (t_stack.active) {
        work();
        return;
    }
    t_stack.Reserve();
    getcontext(&t_stack.callee);
    t_stack.callee.uc_stack.ss_sp = t_stack.bottom;
    t_stack.callee.uc_stack.ss_size = kStackSize;
    t_stack.callee.uc_link = &t_stack.caller;
    makecontext(&t_stack.callee, Enter, 0);
    t_stack.work = &work;
    t_stack.error = nullptr;
    t_stack.active = true;
#ifdef PELLARY_VBSTACK_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, t_stack.bottom, kStackSize);
#endif
    swapcontext(&t_stack.caller, &t_stack.callee);
#ifdef PELLARY_VBSTACK_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    t_stack.active = false;
    t_stack.work = nullptr;
    if (std::exception_ptr error = std::exchange(t_stack.error, nullptr))
        std::rethrow_exception(error);
}

bool Active()
{
    return t_stack.active;
}

std::ptrdiff_t Room()
{
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!t_stack.active || here < t_stack.bottom || here >= t_stack.bottom + kStackSize)
        return 0;
    return std::min<std::ptrdiff_t>(here - t_stack.bottom, kUsable - (t_stack.bottom + kStackSize - here)) - kHostRoom;
}
} // namespace VBStack

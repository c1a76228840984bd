#pragma once

// Marks where data passes from one thread to another through a queue whose locking ThreadSanitizer cannot
// see (Qt's thread pool locks in code not built with it): the thread that hands the data over calls
// HandOver before it queues it, the one that takes it calls TakeOver before it reads it. Nothing in other
// builds.
#if defined(__SANITIZE_THREAD__)
#define PELLARY_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELLARY_TSAN_BUILD 1
#endif
#endif

#ifdef PELLARY_TSAN_BUILD
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

inline void HandOver(const void* data)
{
    __tsan_release(const_cast<void*>(data));
}
inline void TakeOver(const void* data)
{
    __tsan_acquire(const_cast<void*>(data));
}
#else
inline void HandOver(const void*)
{
}
inline void TakeOver(const void*)
{
}
#endif

#pragma once

// Marks where data passes from one thread to another through a queue whose locking ThreadSanitizer cannot
// see (Qt's event queues and thread pool lock in code not built with it): the thread that hands the data
// over calls HandOver after its last write and before it queues it, the one that takes it calls TakeOver
// before it reads it; both name the same address. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
#define PELLARY_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PELLARY_TSAN_BUILD 1
#endif
#endif

#include <utility>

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

// A call queued to another thread (a queued QMetaObject::invokeMethod, a thread pool's start) that hands over
// what the queuing thread did before: each copy or move of it hands over at its own address once it is made,
// so that the copy the queue keeps, made last, covers it all; that copy takes over there before it runs or
// goes, on the thread that runs or drops it. Once it ran, it hands back there what the call did: Qt keeps a
// reference to a queued call on the queuing thread too, and when that one is the last, the call and what it
// holds go there, after the thread that ran it used them.
template <class F>
class CHandedOver
{
public:
    explicit CHandedOver(F work) : m_work(std::move(work)) { HandOver(this); }
    CHandedOver(const CHandedOver& other) : m_work(other.m_work) { HandOver(this); }
    CHandedOver(CHandedOver&& other) : m_work(std::move(other.m_work)) { HandOver(this); }
    CHandedOver& operator=(const CHandedOver&) = delete;
    ~CHandedOver() { TakeOver(this); }

    decltype(auto) operator()()
    {
        TakeOver(this);
        const CHandBack handBack{this};
        return m_work();
    }

private:
    struct CHandBack
    {
        const void* at;
        ~CHandBack() { HandOver(at); }
    };

    F m_work;
};

template <class F>
CHandedOver<F> HandedOver(F work)
{
    return CHandedOver<F>(std::move(work));
}
#else
inline void HandOver(const void*)
{
}
inline void TakeOver(const void*)
{
}

template <class F>
F HandedOver(F work)
{
    return work;
}
#endif

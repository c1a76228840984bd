/*
 * Backs CThreadObject with one thread_local map per thread, from slot number to pointer, so
 * reading or setting a slot needs no lock.
 */
#include "Platform/Objects/ThreadObject.h"

#include "Platform/Objects/Map.h"

#include <atomic>

namespace
{
struct CThreadData
{
    // The strong reference kept here; CurrentThreadToken hands out weak ones, which expire when
    // this thread's data is destroyed.
    std::shared_ptr<const char> token = std::make_shared<const char>('\0');
    CMap<int64_t, void*> slotData;
};

CThreadData& CurrentThreadData()
{
    thread_local CThreadData data;
    return data;
}
} // namespace

namespace ThreadDataStorage
{
int64_t AllocSlot()
{
    // Only uniqueness matters, so relaxed order is enough.
    static std::atomic<int64_t> nextSlot{0};
    return nextSlot.fetch_add(1, std::memory_order_relaxed);
}

void* GetSlotData(int64_t slot)
{
    void* data = nullptr;
    CurrentThreadData().slotData.Lookup(slot, data);
    return data;
}

void SetSlotData(int64_t slot, void* data)
{
    CurrentThreadData().slotData.SetAt(slot, data);
}

std::weak_ptr<const void> CurrentThreadToken()
{
    return CurrentThreadData().token;
}
} // namespace ThreadDataStorage

#pragma once

#include "Platform/Objects/Object.h"
#include "Platform/Objects/PointerArray.h"

#include <memory>
#include <mutex>

// Per-thread data slots: every thread keeps its own pointer for each slot.
namespace ThreadDataStorage
{
// A new slot; slots are never reused, so a slot's old data can never be found by a new owner.
int64_t AllocSlot();
// The calling thread's data for the slot; null until the thread sets it.
void* GetSlotData(int64_t slot);
void SetSlotData(int64_t slot, void* data);
// A token that lives as long as the calling thread: it has expired once the thread has ended.
std::weak_ptr<const void> CurrentThreadToken();
} // namespace ThreadDataStorage

// Holds one object per thread that asks for one. Records of ended threads stay until another thread makes
// its record, which removes them and releases their objects; the holder's destruction removes the rest.
template <class T>
class CThreadObject
{
public:
    CThreadObject() : m_slot(ThreadDataStorage::AllocSlot()) {}
    CThreadObject(const CThreadObject&) = delete;
    CThreadObject& operator=(const CThreadObject&) = delete;

    // The calling thread's object (null at first), for the caller to read or assign.
    CPtr<T>& Get()
    {
        if (void* data = ThreadDataStorage::GetSlotData(m_slot))
            return static_cast<CRecord*>(data)->value;
        auto record = std::make_unique<CRecord>();
        record->thread = ThreadDataStorage::CurrentThreadToken();
        {
            std::lock_guard lock(m_lock);
            for (int32_t i = m_records.GetSize() - 1; i >= 0; --i) {
                if (m_records[i]->thread.expired())
                    m_records.DeleteAt(i);
            }
            m_records.Add(record.get());
        }
        CRecord* own = record.release();
        ThreadDataStorage::SetSlotData(m_slot, own);
        return own->value;
    }

    int32_t GetRecordCount() const
    {
        std::lock_guard lock(m_lock);
        return m_records.GetSize();
    }

private:
    struct CRecord
    {
        CPtr<T> value;
        std::weak_ptr<const void> thread;
    };

    const int64_t m_slot;
    mutable std::mutex m_lock;
    CPointerArray<CRecord> m_records;
};

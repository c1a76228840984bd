#pragma once

#include "Platform/Objects/Map.h"

#include <QSet>

#include <cstdint>
#include <functional>
#include <vector>

// One space of file identifiers (0 to 65535) with a wrapping counter and the identifiers in use, each
// with its number of references (1 for every space but the raw images, whose files several pages share).
// Allocation probes linearly from the counter and leaves the counter on the value it handed out; the
// next allocation steps over it because it is now in use.
class CIdentifierSpace
{
public:
    static constexpr int32_t MaxId = 0xFFFF;

    // A free identifier that mayTake accepts (any free one without it), registered with the given
    // references. None left: "ERR_PY_MAX_PAGE_COUNT_REACHED", and nothing is registered.
    int32_t Allocate(int32_t references = 1, const std::function<bool(int32_t)>& mayTake = {});
    bool IsUsed(int32_t id) const { return GetReferences(id) > 0; }
    int32_t GetReferences(int32_t id) const;
    // One more reference; an identifier not yet in use is registered with one.
    void AddReference(int32_t id);
    // One reference less; true when the identifier is no longer in use (also when it never was).
    bool Release(int32_t id);
    void Unregister(int32_t id);
    bool IsEmpty() const { return m_count == 0; }
    int32_t GetCount() const { return m_count; }

    // The identifiers handed out from StartNoting on are remembered until EndNoting.
    void StartNoting();
    void EndNoting();
    bool IsNoting() const { return m_noting; }
    bool WasHandedOut(int32_t id) const { return m_handedOut.contains(id); }

    int32_t GetCounter() const { return m_counter; }
    // Outside 0 to MaxId is an internal error.
    void SetCounter(int32_t counter);

private:
    static bool IsInRange(int32_t id) { return id >= 0 && id <= MaxId; }
    void SetReferences(int32_t id, int32_t references);

    int32_t m_counter = 0;
    int32_t m_count = 0;
    // The references of each identifier from 0 to MaxId, 0 where it is free: made with the first one
    // registered. An identifier outside that range (read from a damaged file) is kept in the map.
    std::vector<int32_t> m_references;
    CMap<int32_t, int32_t> m_outside;
    bool m_noting = false;
    QSet<int32_t> m_handedOut;
};

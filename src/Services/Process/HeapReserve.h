#pragma once

#include <cstddef>

// Gives the main heap a working space of a few hundred megabytes, advised for huge pages, before the
// program builds its objects: a large workspace then costs a few hundred faults to read instead of one for
// every 4 KB it touches. While the reserve is held, blocks up to 32 MB are kept on the heap and freed space
// at its top is kept up to the reserve's size. Does nothing where the heap does not grow by the program
// break (another allocator), and nothing more when called again. Called before the program builds its
// objects: first thing in each executable's main.
void ReserveHugePageHeap();

// Gives the system back the memory the heaps hold free, the free space at their tops and the whole pages
// free between their blocks. The walk over the heaps runs on a thread of its own (CHeapGiveBackThread): the
// call returns at once. The first call ends the reserve: from then on, as blocks are freed, a heap gives back
// the free space above its last block in use once that reaches a few megabytes, in every thread; what is
// freed below a block still in use stays with the heap until the next give-back. Called where large work is
// over and its objects are gone: at the end of the start, of an import and of an export.
void GiveBackFreeHeap();

// Waits until the free heap asked for so far has been given back.
void WaitForFreeHeapGivenBack();

// Held for the whole of a piece of work that may be large (an import, an export): when it goes, it gives
// back the free heap (GiveBackFreeHeap) if the work left the process holding noticeably more memory than
// before, or if the reserve is still held. Small work (a scanned sheet, a short import) costs no trim and
// no fresh pages afterwards.
class CFreeHeapGiveBack
{
public:
    CFreeHeapGiveBack();
    CFreeHeapGiveBack(const CFreeHeapGiveBack&) = delete;
    CFreeHeapGiveBack& operator=(const CFreeHeapGiveBack&) = delete;
    ~CFreeHeapGiveBack();

private:
    size_t m_residentBefore;
};

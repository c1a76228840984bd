#pragma once

#include <cstddef>

namespace Image
{
// Memory of its own for page-sized data, in huge pages where the system offers them: a page image then
// costs a few faults instead of one for every 4 KB, at its first writes and at the first writes after a
// child process was forked (the barcode search reads in one), which leaves every page of the heap
// write-protected; a scan down a column of it stays in the processor's address cache. Null when there is
// no memory; `length` is what was mapped, to be given back with UnmapPageMemory.
void* MapPageMemory(size_t size, size_t& length);
void UnmapPageMemory(void* memory, size_t length);

// Makes Leptonica take pixel data from a megabyte on from MapPageMemory, and give it back at once when its
// pix goes; smaller data stays on the heap. Installed once; later calls do nothing.
void UsePageSizedPixMemory();

// While one lives (on any thread), the page-sized memory of pix that go is kept, up to a bound (the smallest
// of those that live), for the next pix of the same size, which then needs no fresh memory from the system
// (whose pages it would clear and fault in): for work that decodes page after page. When the last one goes,
// what is kept is given back.
class CPixMemoryReuse
{
public:
    // A little more than a window of colour pages of A4 at 300 dpi.
    static constexpr size_t DefaultMostKeptBytes = size_t(320) << 20;

    explicit CPixMemoryReuse(size_t mostKeptBytes = DefaultMostKeptBytes);
    ~CPixMemoryReuse();
    CPixMemoryReuse(const CPixMemoryReuse&) = delete;
    CPixMemoryReuse& operator=(const CPixMemoryReuse&) = delete;

    // The memory kept now, in bytes.
    static size_t KeptBytes();

private:
    size_t m_mostKeptBytes;
};
} // namespace Image

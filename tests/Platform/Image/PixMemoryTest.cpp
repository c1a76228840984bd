#include "Platform/Image/PixMemory.h"
#include "Platform/Image/PixPtr.h"

#include <leptonica/allheaders.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Image;

namespace
{
bool Equal(Pix* a, Pix* b)
{
    l_int32 same = 0;
    return pixEqual(a, b, &same) == 0 && same;
}
} // namespace

// Pixel data below and above a megabyte (on the heap, and mapped) starts cleared, keeps its pixels, and goes
// back through each of Leptonica's calls that take, replace or move the data of a pix; the sanitizers see a
// block given back the wrong way.
TEST(PixMemoryTest, PixelDataOfEverySizeKeepsItsPixelsThroughCopiesAndMoves)
{
    UsePageSizedPixMemory();
    const struct
    {
        int Width;
        int Height;
        int Depth;
    } sizes[] = {{10, 10, 1}, {1024, 256, 32}, {1023, 256, 32}, {2480, 3508, 1}, {2480, 3508, 8}, {2480, 3508, 32}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.Width << "x" << size.Height << "x" << size.Depth);
        CPixPtr pix(pixCreate(size.Width, size.Height, size.Depth));
        ASSERT_TRUE(pix);
        l_int32 empty = 0;
        pixZero(pix.get(), &empty);
        EXPECT_TRUE(empty);
        pixSetPixel(pix.get(), 0, 0, 1);
        pixSetPixel(pix.get(), size.Width - 1, size.Height - 1, 1);

        CPixPtr copy(pixCopy(nullptr, pix.get()));
        EXPECT_TRUE(Equal(copy.get(), pix.get()));
        // Copying into a pix of another size replaces its data.
        CPixPtr resized(pixCreate(7, 3, size.Depth));
        ASSERT_EQ(pixCopy(resized.get(), pix.get()), resized.get());
        EXPECT_TRUE(Equal(resized.get(), pix.get()));
        // Moving the data of a pix into another gives the other's back.
        CPixPtr target(pixCreate(5, 5, size.Depth));
        Pix* moved = pixCopy(nullptr, pix.get());
        ASSERT_EQ(pixTransferAllData(target.get(), &moved, 0, 0), 0);
        EXPECT_EQ(moved, nullptr);
        EXPECT_TRUE(Equal(target.get(), pix.get()));
        // A turned copy, made by Leptonica into data of its own.
        CPixPtr turned(pixRotate180(nullptr, pix.get()));
        l_uint32 first = 0;
        l_uint32 last = 0;
        pixGetPixel(turned.get(), 1, 0, &first);
        pixGetPixel(turned.get(), size.Width - 1, size.Height - 1, &last);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(last, 1u);
    }
}

// While memory is reused, the page-sized data of a pix that goes serves the next pix of its size, which still
// starts cleared, up to the smallest bound of the users of the reuse; a pix of another size gets fresh memory.
// What is kept beyond the bounds of those that live is given back, all of it when the last one goes. Without
// one, nothing is kept.
TEST(PixMemoryTest, PageSizedMemoryIsReusedOnlyWhileWanted)
{
    UsePageSizedPixMemory();
    const auto dataOfAFreshPixAfterOneWent = [](int width, int height) {
        CPixPtr first(pixCreate(2480, 3508, 8));
        pixSetAll(first.get());
        void* const before = pixGetData(first.get());
        first.reset();
        CPixPtr second(pixCreate(width, height, 8));
        l_int32 empty = 0;
        pixZero(second.get(), &empty);
        EXPECT_TRUE(empty);
        return std::pair(before, static_cast<void*>(pixGetData(second.get())));
    };
    dataOfAFreshPixAfterOneWent(2480, 3508);
    EXPECT_EQ(CPixMemoryReuse::KeptBytes(), 0u);
    {
        const CPixMemoryReuse reuse;
        const CPixMemoryReuse nested;
        const auto [before, after] = dataOfAFreshPixAfterOneWent(2480, 3508);
        EXPECT_EQ(before, after);
        const auto [other, fresh] = dataOfAFreshPixAfterOneWent(4960, 7016);
        EXPECT_NE(other, fresh);
        EXPECT_GT(CPixMemoryReuse::KeptBytes(), 0u);
        // Many pages let go at once keep no more than the bound.
        std::vector<CPixPtr> many;
        for (int i = 0; i < 40; ++i)
            many.emplace_back(pixCreate(2480, 3508, 32));
        many.clear();
        EXPECT_LE(CPixMemoryReuse::KeptBytes(), CPixMemoryReuse::DefaultMostKeptBytes);
        EXPECT_GT(CPixMemoryReuse::KeptBytes(), size_t(64) << 20);
        {
            // The smallest bound of those that live holds, from the moment it comes until it goes.
            const CPixMemoryReuse narrow(size_t(64) << 20);
            EXPECT_LE(CPixMemoryReuse::KeptBytes(), size_t(64) << 20);
            for (int i = 0; i < 40; ++i)
                many.emplace_back(pixCreate(2480, 3508, 32));
            many.clear();
            EXPECT_LE(CPixMemoryReuse::KeptBytes(), size_t(64) << 20);
        }
        for (int i = 0; i < 40; ++i)
            many.emplace_back(pixCreate(2480, 3508, 32));
        many.clear();
        EXPECT_GT(CPixMemoryReuse::KeptBytes(), size_t(64) << 20);
    }
    EXPECT_EQ(CPixMemoryReuse::KeptBytes(), 0u);
}

// Page buffers in runs: slices of one size that never overlap and keep what
// is written into them, handed out again once given back; runs that empty
// go back to the system but for one; other sizes from the heap.
#include "VlxPageBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using VlxPageBuffers::RunBytes;

TEST(PageBuffers, SlicesOfRunsAreHandedOutAgainAndEmptyRunsGoBackButOne)
{
    for (const int32_t size : {8192, 4096, 65536}) {
        const int64_t before = VlxPageBuffers::MappedBytes();
        const int32_t perRun = RunBytes / size;
        std::vector<uint8_t*> buffers;
        for (int32_t i = 0; i < 2 * perRun + 1; ++i) {
            buffers.push_back(VlxPageBuffers::Allocate(size));
            std::memset(buffers.back(), i & 0xFF, size_t(size));
        }
        EXPECT_EQ(VlxPageBuffers::MappedBytes() - before, 3 * int64_t(RunBytes)) << size;
        std::vector<uint8_t*> sorted = buffers;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_GE(sorted[i] - sorted[i - 1], size) << "slices never overlap";
        for (size_t i = 0; i < buffers.size(); ++i)
            ASSERT_TRUE(std::all_of(buffers[i], buffers[i] + size, [&](uint8_t b) { return b == (i & 0xFF); }))
                << size << " buffer " << i;

        // Slices given back are taken again before any new run.
        for (int32_t i = 0; i < perRun; ++i)
            VlxPageBuffers::Free(buffers[size_t(i)], size);
        for (int32_t i = 0; i < perRun; ++i)
            buffers[size_t(i)] = VlxPageBuffers::Allocate(size);
        EXPECT_EQ(VlxPageBuffers::MappedBytes() - before, 3 * int64_t(RunBytes)) << size;

        for (uint8_t* buffer : buffers)
            VlxPageBuffers::Free(buffer, size);
        EXPECT_EQ(VlxPageBuffers::MappedBytes() - before, int64_t(RunBytes)) << "one empty run is kept";
        uint8_t* again = VlxPageBuffers::Allocate(size);
        EXPECT_EQ(VlxPageBuffers::MappedBytes() - before, int64_t(RunBytes)) << "and used for the next";
        VlxPageBuffers::Free(again, size);
    }
}

TEST(PageBuffers, OtherSizesComeFromTheHeap)
{
    const int64_t before = VlxPageBuffers::MappedBytes();
    for (const int32_t size : {3000, 65768, 12288, 128 * 1024, 0}) {
        uint8_t* buffer = VlxPageBuffers::Allocate(size);
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, 7, size_t(size));
        VlxPageBuffers::Free(buffer, size);
    }
    EXPECT_EQ(VlxPageBuffers::MappedBytes(), before);
}

} // namespace

#include "rewrite/Layout.h"

#include "RangePrinting.h"

#include <gtest/gtest.h>

#include <vector>

using rewrite::ByteRange;
using rewrite::Layout;

namespace {

TEST(Layout, BatchesAreWholeChunksAndWindowsWholeBatchesNoLargerThanTheFile)
{
    struct Case {
        std::uint64_t fileLength;
        std::uint64_t chunk;
        std::size_t batchBytes;
        std::size_t windowBytes;
        std::uint64_t buffer;
        std::uint64_t window;
    };
    const Case cases[] = {
        {40000, 4094, 4096, 3 * 4096, 4094, 3 * 4094},
        {30000, 4088, 2 * 4096, 4 * 4096, 2 * 4088, 4 * 4088},
        {50000, 4096, 100, 0, 4096, 13 * 4096},                // at least one chunk a batch; a window
                                                               // of the file's 13 chunks
        {300000, 4096, 0, 0, 300000, 74 * 4096},               // a buffer no larger than the file
        {40 << 20, 4095, 0, 0, 256 * 4095, 32 * 256 * 4095},   // 1 MiB and 32 MiB, rounded down
        {100, 100, 4096, 4096, 100, 100},                      // one short chunk
        {1, 1, 0, 0, 1, 1},                                    // one byte: one chunk, one window
        {0, 1, 0, 0, 1, 1},                                    // an empty file still has a buffer
        // Chunks of one byte (a password of 4096 bytes): windows of at most 16384 chunks, and no
        // batch larger than a window.
        {1 << 30, 1, 0, 0, 16384, 16384},
    };
    for (const Case& c : cases) {
        const Layout layout(c.fileLength, c.chunk, c.batchBytes, c.windowBytes);
        EXPECT_EQ(layout.bufferBytes(), c.buffer) << "L " << c.fileLength << ", C " << c.chunk;
        EXPECT_EQ(layout.windowBytes(), c.window) << "L " << c.fileLength << ", C " << c.chunk;
    }
}

TEST(Layout, BatchesStopAtTheEndsOfTheirWindowAndOfTheFile)
{
    // Windows of three one-chunk batches, the last one short.
    const Layout small(40000, 4094, 4096, 3 * 4096);
    // Windows of 20 chunks (as a journal may record them) that are not whole batches.
    const Layout odd = Layout(300000, 4096, 65536, 0).withWindowChunks(20);
    const Layout twoBatches(300000, 4096, 65536, 2 * 65536);
    struct Case {
        const Layout& layout;
        bool forward;
        std::uint64_t at;   // the batch's start going forward, its end going back
        ByteRange batch;
    };
    const Case cases[] = {
        {small, true, 0, {0, 4094}},
        {small, true, 8188, {8188, 12282}},
        {small, true, 36846, {36846, 40000}},
        {small, false, 40000, {36846, 40000}},
        {small, false, 12282, {8188, 12282}},
        {odd, true, 65536, {65536, 81920}},
        {odd, true, 81920, {81920, 147456}},
        {odd, false, 90000, {81920, 90000}},
        {odd, false, 81920, {65536, 81920}},
        {twoBatches, false, 300000, {262144, 300000}},
        {twoBatches, false, 196608, {131072, 196608}},
    };
    for (const Case& c : cases) {
        const ByteRange batch = c.forward ? c.layout.batchAt(c.at) : c.layout.batchBefore(c.at);
        EXPECT_EQ(batch, c.batch) << (c.forward ? "forward from " : "back from ") << c.at;
    }
    EXPECT_EQ(small.windowRange(3), (ByteRange{36846, 40000}));
    EXPECT_EQ(small.windows(), 4u);
    EXPECT_EQ(small.windowRange(4).size(), 0u) << "past the end of the file";
    // A window number that a damaged journal may hold: no product that overflows.
    EXPECT_EQ(small.windowRange(std::uint64_t{1} << 62), (ByteRange{40000, 40000}));
    EXPECT_EQ(small.windowOf(36845), 2u);
    EXPECT_EQ(small.windowOf(36846), 3u);
}

TEST(Layout, PiecesAreChunksCutAtPageBoundaries)
{
    struct Case {
        std::uint64_t fileLength;
        std::uint64_t chunk;
        ByteRange range;
        std::vector<ByteRange> pieces;
    };
    const std::vector<Case> cases = {
        // Chunks of 4094 bytes straddle the pages.
        {40000, 4094, {0, 12282}, {{0, 4094}, {4094, 4096}, {4096, 8188}, {8188, 8192}, {8192, 12282}}},
        {40000, 4094, {36846, 40000}, {{36846, 36864}, {36864, 40000}}},
        // Chunks of 4096 bytes are pages.
        {10000, 4096, {4096, 10000}, {{4096, 8192}, {8192, 10000}}},
        {100, 100, {0, 100}, {{0, 100}}},
        {100, 100, {100, 100}, {}},
    };
    for (const Case& c : cases) {
        const Layout layout(c.fileLength, c.chunk);
        EXPECT_EQ(layout.pieces(c.range), c.pieces) << "C " << c.chunk << ", " << ::testing::PrintToString(c.range);
    }
    const Layout straddling(40000, 4094);
    EXPECT_TRUE(straddling.isOnePiece(0));
    EXPECT_FALSE(straddling.isOnePiece(1));
    EXPECT_FALSE(straddling.isOnePiece(2));
    EXPECT_TRUE(Layout(10000, 4096).isOnePiece(2));
}

TEST(Layout, RangesAreKeptAscendingAndMerged)
{
    struct Case {
        std::vector<ByteRange> ranges;
        ByteRange added;
        std::vector<ByteRange> result;
    };
    const std::vector<Case> cases = {
        {{}, {5, 8}, {{5, 8}}},
        {{{0, 10}, {20, 30}}, {10, 20}, {{0, 30}}},            // touching both neighbours
        {{{0, 10}, {20, 30}}, {5, 8}, {{0, 10}, {20, 30}}},     // inside one
        {{{10, 20}}, {0, 5}, {{0, 5}, {10, 20}}},               // before all
        {{{0, 10}, {20, 30}, {40, 50}}, {25, 45}, {{0, 10}, {20, 50}}},
        {{{0, 10}, {20, 30}, {40, 50}}, {0, 60}, {{0, 60}}},
    };
    for (const Case& c : cases) {
        std::vector<ByteRange> ranges = c.ranges;
        rewrite::addRange(ranges, c.added);
        EXPECT_EQ(ranges, c.result) << ::testing::PrintToString(c.ranges) << " + " << ::testing::PrintToString(c.added);
    }
    const std::vector<ByteRange> lost = {{0, 10}, {20, 30}};
    EXPECT_TRUE(rewrite::overlapsAny(lost, {9, 12}));
    EXPECT_TRUE(rewrite::overlapsAny(lost, {15, 21}));
    EXPECT_FALSE(rewrite::overlapsAny(lost, {10, 20})) << "touching is not overlapping";
    EXPECT_FALSE(rewrite::overlapsAny(lost, {30, 40}));
}

} // namespace

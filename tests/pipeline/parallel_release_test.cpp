#include "pipeline/parallel_release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "store/arena.h"

namespace quorvander {
namespace {

TEST(ReleaseInParallel, CallsEveryItemOnce) {
    struct Case {
        size_t count;
        unsigned threads;
    };
    for (Case c : {Case{0, 4}, Case{1, 8}, Case{5, 3}, Case{1000, 1}, Case{1000, 8}}) {
        std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[c.count + 1]());
        releaseInParallel(c.count, c.threads, [&](size_t k) { calls[k].fetch_add(1); });
        for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(calls[k].load(), 1) << k << " of " << c.count;
        EXPECT_EQ(calls[c.count].load(), 0);
    }
}

#ifndef _WIN32
// On Linux the pages of the pools that hold nodes are given back: they read
// as zero again, while the tree map and the sizes stay for the free.
TEST(ParallelArenaRelease, GivesBackThePagesThePoolsWrote) {
    WordArena arena;
    arenaComputeSizes(arena, 1023);
    ASSERT_TRUE(arenaAllocate(arena));
    const int letter = 3;
    const uint32_t length = 5;
    const uint32_t nodes = 5 * 4096;
    ASSERT_NE(carveNode(arena, letter, length, nodes), 0u);
    uint32_t start = poolStart(arena, letter, length);
    uint32_t end = arena.cursor[poolIndex(letter, length)];
    for (uint32_t at = start; at < end; ++at) arena.block[at] = 0x5A;

    parallelArenaRelease(4)(arena);
    size_t written = 0;
    for (uint32_t at = start; at < end; ++at) written += arena.block[at] != 0;
    EXPECT_LT(written, 2u * 4096);  // at most the partial pages at the two ends
    EXPECT_EQ(arena.cursor[poolIndex(letter, length)], end);
    arenaFree(arena);
}
#endif

}  // namespace
}  // namespace quorvander

/*
 * Pins down how the arena is divided and when it refuses a node. The sizing tests compare the
 * layout with worked numbers; the others carve nodes from the pools, one pool for each first
 * letter and word length, and watch the fill level. A refusal shows as offset 0 from carveNode and
 * as PoolExhausted from bstFindPut, and neither may change what is already stored.
 */
#include "store/arena.h"

#include <gtest/gtest.h>

#include <string>

#include "store/bst.h"
#include "store_fixture.h"

namespace quorvander {
namespace {

TEST(ArenaSizes, FollowTheLengthWeights) {
    uint32_t sum = 0;
    for (int L = 1; L <= kMaxWordLength; ++L) sum += kLengthWeights[L];
    EXPECT_EQ(sum, 476u);

    // The size in MB is rounded up: 418618383 bytes are about 399.2 MB and give 400.
    struct Case { uint32_t kb, totalBytes, mb; } cases[] = {
        {1023, 418209793u, 399}, {1024, 418618383u, 400}, {5174, 2115168095u, 2018}};
    for (const Case& c : cases) {
        WordArena a;
        arenaComputeSizes(a, c.kb);
        EXPECT_EQ(a.totalBytes, c.totalBytes) << c.kb;
        EXPECT_EQ(a.allocatedMB, c.mb) << c.kb;
    }
    WordArena a;
    arenaComputeSizes(a, 1023);
    EXPECT_EQ(a.bytesPerLetter, 1047552u);
    EXPECT_EQ(a.letterBlockBytes, 16084992u);
    EXPECT_EQ(a.poolSize[9], 1790976u);
    EXPECT_EQ(a.poolOffset[9], 4190208u);
    EXPECT_EQ(a.poolOffset[31], 16051200u);
    // At 1023 KB one weight unit is 1047552 / 31 = 33792 bytes. The pool for length 31 gets one
    // unit, and after its bucket table only 1020 bytes are left for nodes.
    EXPECT_EQ(a.poolSize[31] - kBucketTableBytes, 1020u);
}

TEST(ArenaSizes, TheLargestParameterStillFitsThirtyTwoBits) {
    WordArena a;
    arenaComputeSizes(a, kMaxMemoryPerLetterKB);
    uint64_t exact = 0;
    for (int L = 1; L <= kMaxWordLength; ++L)
        exact += uint64_t(kMaxMemoryPerLetterKB) * 1024 * kLengthWeights[L] / 31;
    EXPECT_EQ(uint64_t(a.totalBytes), 26 * exact + 1);
}

using Exhaustion = ArenaTest;

TEST_F(Exhaustion, ANodeThatWouldReachThePoolsLastByteIsRefused) {
    struct Case { uint32_t length; int fit; } cases[] = {{31, 26}, {3, 92}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.fit; ++i)
            ASSERT_NE(carveNode(arena, 0, c.length, bstNodeBytes(c.length)), 0u) << i;
        uint32_t before = used('a', c.length);
        EXPECT_EQ(carveNode(arena, 0, c.length, bstNodeBytes(c.length)), 0u) << c.length;
        EXPECT_EQ(used('a', c.length), before) << "a refused node changes nothing";
        EXPECT_EQ(lengthHighWater(arena, c.length), before);
        EXPECT_EQ(before, kBucketTableBytes + c.fit * bstNodeBytes(c.length));
    }
    // Exactly up to the last byte is refused; one byte short of it fits.
    uint32_t room = arena.poolSize[1] - used('b', 1);
    EXPECT_EQ(carveNode(arena, 1, 1, room), 0u);
    EXPECT_NE(carveNode(arena, 1, 1, room - 1), 0u);
}

TEST_F(Exhaustion, HighWaterIsTheFullestOfTheTwentySixPools) {
    EXPECT_EQ(lengthHighWater(arena, 5), kBucketTableBytes);
    carveNode(arena, 3, 5, 13);
    carveNode(arena, 7, 5, 13);
    carveNode(arena, 7, 5, 13);
    // The maximum, not the sum: letter 3 used 13 bytes and letter 7 used 26. An unused pool
    // already counts its bucket table.
    EXPECT_EQ(lengthHighWater(arena, 5), kBucketTableBytes + 26);
    EXPECT_EQ(lengthHighWater(arena, 6), kBucketTableBytes);
}

TEST_F(Exhaustion, The27thDistinct31LetterWordOfALetterFindsNoRoom) {
    std::string word(31, 'a');
    for (int i = 0; i < 26; ++i) {
        word[30] = char('a' + i);
        ASSERT_EQ(bstFindPut(arena, counters, word.c_str(), 31), FindPutOutcome::Stored);
    }
    // The last letter is still z, so this is a new word for the same pool. Changing the first
    // letter to c then selects another pool, which still has room.
    word[29] = 'b';
    EXPECT_EQ(bstFindPut(arena, counters, word.c_str(), 31), FindPutOutcome::PoolExhausted);
    EXPECT_EQ(counters.distinct, 26u);
    word[0] = 'c';
    EXPECT_EQ(bstFindPut(arena, counters, word.c_str(), 31), FindPutOutcome::Stored);
}

}  // namespace
}  // namespace quorvander

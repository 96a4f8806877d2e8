/*
 * Follows the binary search tree that each bucket holds, through its outcomes, its shape and its
 * count of attempts. bstFindPut walks from the bucket's root, adds to the running count on the
 * way, and either finds the word or links a new node where the walk ended. Most tests use
 * four-letter words that share a bucket, so the order of insertion alone decides the shape. The
 * fixture supplies the arena and the counters.
 */
#include "store/bst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_fixture.h"

namespace quorvander {
namespace {

using Bst = ArenaTest;

// A link is a byte offset within the node and holds the child's reference; 0 means no child.
NodeRef child(const WordArena& a, NodeRef n, uint32_t link) { return loadRef(a.block, n + link); }

struct Step {
    const char* word;
    FindPutOutcome outcome;
    uint64_t attemptsAfter;
};

// `attemptsAfter` is the running total, not the cost of one step, because the counters carry on
// from step to step. The length is fixed at 4, so the steps must use four-letter words.
void expectSteps(WordArena& arena, RunCounters& counters, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        EXPECT_EQ(bstFindPut(arena, counters, s.word, 4), s.outcome) << s.word;
        EXPECT_EQ(counters.attempts, s.attemptsAfter) << s.word;
    }
}

TEST_F(Bst, IncreasingWordsOfOneBucketLeanRight) {
    // An empty bucket costs nothing; after that each comparison adds one. The new words cost 0, 1,
    // 2 and 3, giving totals 0, 1, 3 and 6, and finding the root again makes 7.
    expectSteps(arena, counters,
                {{"bake", FindPutOutcome::Stored, 0}, {"bbal", FindPutOutcome::Stored, 1},
                 {"beci", FindPutOutcome::Stored, 3}, {"bkgc", FindPutOutcome::Stored, 6},
                 {"bake", FindPutOutcome::Found, 7}});
    EXPECT_EQ(counters.distinct, 4u);
    NodeRef n = root("bake");
    for (const char* w : {"bake", "bbal", "beci", "bkgc"}) {
        ASSERT_NE(n, 0u);
        EXPECT_EQ(key(n, kBstKey, 4), w);
        EXPECT_EQ(child(arena, n, kBstLeft), 0u);
        n = child(arena, n, kBstRight);
    }
    EXPECT_EQ(n, 0u);
    // Four nodes of 12 bytes: the repeated bake took no space.
    EXPECT_EQ(used('b', 4), kBucketTableBytes + 4 * 12);
}

TEST_F(Bst, OtherOrderGivesABushierTree) {
    expectSteps(arena, counters,
                {{"beci", FindPutOutcome::Stored, 0}, {"bake", FindPutOutcome::Stored, 1},
                 {"bkgc", FindPutOutcome::Stored, 2}, {"bbal", FindPutOutcome::Stored, 4},
                 {"beci", FindPutOutcome::Found, 5}});
    NodeRef r = root("beci");
    NodeRef bake = child(arena, r, kBstLeft);
    EXPECT_EQ(key(bake, kBstKey, 4), "bake");
    EXPECT_EQ(key(child(arena, r, kBstRight), kBstKey, 4), "bkgc");
    // bbal is less than beci but greater than bake, so it goes left and then right. That is two
    // comparisons, against three for the last word of the chain above.
    EXPECT_EQ(key(child(arena, bake, kBstRight), kBstKey, 4), "bbal");
}

TEST_F(Bst, TheRootShortcutTellsOnlyTheRootKeyWithItsOneAttempt) {
    const std::vector<std::string> words = {"beci", "bake", "bkgc", "bbal"};
    for (const std::string& w : words) bstFindPut(arena, counters, w.c_str(), 4);
    NodeRef r = root("beci");
    for (const std::string& w : words) {
        // copy() adds no terminator; the zeroed 32-byte buffer provides it, along with the padding
        // behind the word.
        char padded[32] = {};
        w.copy(padded, 4);
        // The shortcut returns the attempts a full search would count, or -1 if the word is not
        // the root's key. It gets no counters, so a caller that relies on it has to add the number
        // itself.
        int shortcut = bstAttemptsAtRoot(arena.block, r, padded, 4);
        uint64_t before = counters.attempts;
        ASSERT_EQ(bstFindPut(arena, counters, padded, 4), FindPutOutcome::Found);
        EXPECT_EQ(shortcut, w == "beci" ? 1 : -1) << w;
        if (shortcut >= 0) {
            EXPECT_EQ(counters.attempts - before, uint64_t(shortcut)) << w;
        }
    }
}

TEST_F(Bst, WordsOfOtherBucketsNeverMeet) {
    EXPECT_EQ(bstFindPut(arena, counters, "ab", 2), FindPutOutcome::Stored);
    EXPECT_EQ(bstFindPut(arena, counters, "ba", 2), FindPutOutcome::Stored);
    EXPECT_EQ(bstFindPut(arena, counters, "ab", 2), FindPutOutcome::Found);
    // The one attempt comes from finding ab again. ba met an empty bucket, so it was not compared
    // with ab.
    EXPECT_EQ(counters.attempts, 1u);
    EXPECT_EQ(counters.distinct, 2u);
}

TEST_F(Bst, AnExhaustedWordCountsOneAttemptPerLinkFollowed) {
    // Fill the 'a' pool of length 4 until only a little room is left, then
    // grow a chain in one bucket: the new word would sit at depth 3.
    ASSERT_EQ(bstFindPut(arena, counters, "bake", 4), FindPutOutcome::Stored);
    ASSERT_EQ(bstFindPut(arena, counters, "bbal", 4), FindPutOutcome::Stored);
    uint32_t room = arena.poolSize[4] - used('b', 4);
    // Twelve free bytes are not enough for a 12-byte node, since a node may not reach the pool's
    // last byte. The carved space is linked into no tree and only uses up room.
    ASSERT_NE(carveNode(arena, 1, 4, room - 12), 0u);  // exactly 12 bytes stay free
    counters.attempts = 0;
    EXPECT_EQ(bstFindPut(arena, counters, "beci", 4), FindPutOutcome::PoolExhausted);
    EXPECT_EQ(counters.attempts, 1u) << "depth 3: one link followed, the last comparison not counted";
    EXPECT_EQ(counters.distinct, 2u);
    // The refused word must leave no trace: bbal, where the search ended, still has no right
    // child.
    EXPECT_EQ(child(arena, child(arena, root("bake"), kBstRight), kBstRight), 0u);
    EXPECT_EQ(bstFindPut(arena, counters, "bbal", 4), FindPutOutcome::Found) << "known words still found";
}

}  // namespace
}  // namespace quorvander

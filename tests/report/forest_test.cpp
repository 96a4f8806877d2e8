/*
 * Checks the walks that write out the words of an arena's trees, and the statistics kept on those
 * trees. A test either grows trees through the store's insert functions or carves nodes by hand
 * and plants the root in a bucket, then flushes to a temporary file and compares the text, which
 * pins the order of the walk. The same flush fills the statistics that the dump reads to find its
 * tree, so a dump with a tree to draw needs a flush first. The last tests use no arena and feed
 * numbers straight to the recording, merging and logarithm functions.
 */
#include <gtest/gtest.h>

#include "../support/stream_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../store/store_fixture.h"
#include "report/flush.h"
#include "report/forest_stats.h"
#include "report/tree_walk.h"
#include "store/bst.h"
#include "store/btree.h"

namespace quorvander {
namespace {

class Walks : public ArenaTest {
public:
    // A failed ASSERT leaves only this helper, so the calling test goes on with the words stored
    // up to then.
    void bst(const std::vector<const char*>& words) {
        for (const char* w : words)
            ASSERT_NE(bstFindPut(arena, counters, w, uint32_t(std::string(w).size())),
                      FindPutOutcome::PoolExhausted);
    }
    // Writes the forest to a temporary file and returns its text. The writer is finished before
    // the file is read back. The checks are EXPECTs, so a failed flush still closes the file and
    // returns what was written.
    std::string flush(TreeMethod method, FlushTotals& totals, ForestStats& stats) {
        FILE* f = std::tmpfile();
        WordWriter out(f);
        EXPECT_EQ(writeUnsortedWords(arena, method, *stack, out, totals, stats), FlushStatus::Done);
        EXPECT_TRUE(out.finish());
        std::string s = contentsOf(f);
        std::fclose(f);
        return s;
    }
    // One stack serves the B-tree inserts, the flushes and the direct walks of a test in turn.
    std::unique_ptr<WalkStack> stack = makeWalkStack();
};

// Trees laid out by hand in the m/3 pool, slot 0, as a bucket would hold them.
class HandTrees : public Walks {
public:
    // Exactly three bytes are copied and no terminator is added, so the word must have three
    // letters to match the m/3 pool. A link of 0 means no child. Children are arguments, so they
    // are carved before their parent.
    NodeRef bstNode(const char* word, NodeRef left = 0, NodeRef right = 0) {
        NodeRef n = carveNode(arena, 'm' - 'a', 3, bstNodeBytes(3));
        std::memcpy(arena.block + n + kBstKey, word, 3);
        storeRef(arena.block, n + kBstLeft, left);
        storeRef(arena.block, n + kBstRight, right);
        return n;
    }
    NodeRef btNode(const char* k1, const char* k2, NodeRef l = 0, NodeRef m = 0, NodeRef r = 0) {
        NodeRef n = carveNode(arena, 'm' - 'a', 3, btreeNodeBytes(3));
        std::memcpy(arena.block + n + kBtKey1, k1, 3);
        // Without a second word the key is left as carveNode gave it, and the tests count on the
        // walk taking that as empty.
        if (k2) std::memcpy(arena.block + n + btreeKey2(3), k2, 3);
        storeRef(arena.block, n + kBtLeft, l);
        storeRef(arena.block, n + kBtMiddle, m);
        storeRef(arena.block, n + kBtRight, r);
        return n;
    }
    // The bucket h picks the slot; planting several roots in one test needs a different h for
    // each.
    void plant(NodeRef root, uint32_t h = 0) { plantRoot(arena, 'm' - 'a', 3, bucketSlot(arena, 'm' - 'a', 3, h), root); }
    // A chain of `n` nodes linked through `link`.
    NodeRef chain(int n, uint32_t link) {
        // Built from the far end upwards: each new node points at the chain so far, and the first
        // one gets 0. All nodes hold the same word, which is enough where only links and measures
        // are looked at.
        NodeRef top = 0;
        for (int i = 0; i < n; ++i) {
            NodeRef node = bstNode("mmm");
            storeRef(arena.block, node + link, top);
            top = node;
        }
        return top;
    }
};

// The right subtree comes first, then the node, then the left one, hence mud, mob, mat. The 9 word
// bytes are three words of three letters; the CR LF after each is not counted.
TEST_F(HandTrees, BstWalkWritesDecreasingWordsAndMeasuresTheTree) {
    plant(bstNode("mob", bstNode("mat"), bstNode("mud")));
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::X, totals, stats), "mud\r\nmob\r\nmat\r\n");
    EXPECT_EQ(totals.trees, 1u);
    EXPECT_EQ(totals.wordBytes, 9u);
    EXPECT_EQ(stats.maxNodes, 3u);
    EXPECT_EQ(stats.maxPeak, 2u);
    EXPECT_EQ(stats.maxLeaves, 2u);
    EXPECT_EQ(stats.leafTotal, 2u);
}

// The words go in unsorted, and each has its own letter and length, so they make seven trees. The
// letter decides first (abc before b), then the length (a, ab, abc).
TEST_F(Walks, FlushVisitsLetterThenLengthThenSlot) {
    bst({"cat", "b", "ab", "a", "abc", "zz", "the"});
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::X, totals, stats), "a\r\nab\r\nabc\r\nb\r\ncat\r\nthe\r\nzz\r\n");
    EXPECT_EQ(totals.trees, 7u);
}

// The flush finds the trees through the pool's tree map, 64 buckets a word.
TEST_F(HandTrees, FlushTakesTheBucketsInSlotOrderAcrossTheTreeMapsWords) {
    // 63 and 64, and 127 and 128, lie on either side of a border between map words, and 8191 is in
    // word 127. The words rise with the bucket number while the planting order is mixed, so sorted
    // output proves slot order.
    const struct { uint32_t bucket; const char* word; } trees[] = {
        {8191, "mzz"}, {64, "mbb"}, {0, "maa"}, {127, "mcc"}, {63, "mab"}, {128, "mdd"}, {4096, "mmm"}};
    for (const auto& t : trees) plant(bstNode(t.word), t.bucket);
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::X, totals, stats), "maa\r\nmab\r\nmbb\r\nmcc\r\nmdd\r\nmmm\r\nmzz\r\n");
    EXPECT_EQ(totals.trees, 7u);
}

// The children are written from right to left (mud, max, mad) and then both keys of the node,
// first key first (mat, mob).
TEST_F(HandTrees, BtreeWalkIsPostOrderFromRightToLeftAndDismantlesTheTree) {
    NodeRef r = btNode("mat", "mob", btNode("mad", nullptr), btNode("max", nullptr), btNode("mud", nullptr));
    plant(r);
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::Y, totals, stats), "mud\r\nmax\r\nmad\r\nmat\r\nmob\r\n");
    EXPECT_EQ(totals.wordBytes, 15u);
    // The walk clears the links as it goes, so a B-tree can be flushed only once.
    for (uint32_t link : {kBtLeft, kBtMiddle, kBtRight}) EXPECT_EQ(loadRef(arena.block, r + link), 0u);
}

// The right link is set although the node has a single key. Its mzz must not appear: only the
// middle child, the left child and the key are written.
TEST_F(HandTrees, BtreeWalkIgnoresRightWhileKey2IsEmpty) {
    NodeRef stale = btNode("mzz", nullptr);
    plant(btNode("mob", nullptr, btNode("mad", nullptr), btNode("mud", nullptr), stale));
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::Y, totals, stats), "mud\r\nmad\r\nmob\r\n");
}

// Inserted in rising order, the seven words split up to three levels: bibs at the root, bbhr over
// bark and bdth, bnpf over bldp and bova. The walk takes the bnpf side first (bova, bldp, bnpf),
// then the bbhr side, and the root last.
TEST_F(Walks, BtreeFlushOfAGrownTreeWritesEveryWordOnce) {
    for (const char* w : {"bark", "bbhr", "bdth", "bibs", "bldp", "bnpf", "bova"})
        ASSERT_EQ(btreeFindPut(arena, counters, *stack, w, 4), FindPutOutcome::Stored);
    FlushTotals totals;
    ForestStats stats;
    EXPECT_EQ(flush(TreeMethod::Y, totals, stats),
              "bova\r\nbldp\r\nbnpf\r\nbdth\r\nbark\r\nbbhr\r\nbibs\r\n");
}

TEST_F(HandTrees, StackLimitsStopTheWalks) {
    TreeMeasure m;
    auto none = [](NodeRef, uint32_t) {};
    NodeRef rightChain = chain(3, kBstRight);
    // A node keeps its frame while its right subtree is walked, so three nodes linked to the right
    // need three frames: a limit of 2 fails and 3 is just enough.
    EXPECT_FALSE(walkBst(arena.block, rightChain, *stack, 2, m, none));
    EXPECT_TRUE(walkBst(arena.block, rightChain, *stack, 3, m, none));
    EXPECT_EQ(m.peak, 3u);
    EXPECT_EQ(m.nodes, 3u);
    EXPECT_EQ(m.leaves, 1u);
    EXPECT_TRUE(walkBst(arena.block, chain(3, kBstLeft), *stack, 1, m, none))
        << "a left-leaning chain never holds more than one frame";
    // The peak counts levels on the longest path, not frames: this chain is three levels deep yet
    // passed with a limit of one frame.
    EXPECT_EQ(m.peak, 3u);

    NodeRef tree = btNode("mat", "mob", btNode("mad", nullptr), btNode("max", nullptr), btNode("mud", nullptr));
    EXPECT_FALSE(walkBtree(arena.block, tree, 3, *stack, 1, [](uint32_t) {}));
}

TEST_F(HandTrees, DumpDrawsTheTallestTreeSideways) {
    plant(bstNode("mob", bstNode("mat", bstNode("mad")), bstNode("mud")));
    FlushTotals totals;
    ForestStats stats;
    // Run for the statistics only; the text is dropped. The binary walk leaves the links in place,
    // so the dump can still draw the tree.
    flush(TreeMethod::X, totals, stats);
    LogRecord log;
    ASSERT_TRUE(dumpTallestTree(log, arena, stats, *stack));
    // Rows run from the rightmost word to the leftmost, indented by one more space per level. So
    // mob, with both successors, reads ]mob[, and mat, with only a left one, reads ]mat].
    EXPECT_EQ(log.text(),
              "A(not always THE) Binary-Search-Tree with the longest path(height, PEAK, number of levels):\n"
              "  [mud]\n"
              " ]mob[ ROOT\n"
              "  ]mat]\n"
              "   [mad]\n"
              "Above Binary-Search-Tree with MaxPEAK = 3 has NODEs = 4 and LEAFs = 2\n"
              "Legend:\n"
              "At left side of the word - '[' means no left successor\n"
              "At left side of the word - ']' means left successor exists\n"
              "At right side of the word - ']' means no right successor\n"
              "At right side of the word - '[' means right successor exists\n");
    // Two levels hold at most three nodes, so four nodes need three levels even when balanced.
    EXPECT_EQ(stats.balancedPeak, 3u);
}

TEST(Dump, WithoutAnyTreeOnlyTheSummaryAndLegend) {
    WordArena arena;
    ForestStats stats;
    auto stack = makeWalkStack();
    LogRecord log;
    ASSERT_TRUE(dumpTallestTree(log, arena, stats, *stack));
    std::string text = log.text();
    // Only the first line is compared: that the summary comes first shows that neither the heading
    // nor a tree row was printed.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "Above Binary-Search-Tree with MaxPEAK = 0 has NODEs = 1 and LEAFs = 1\n");
    EXPECT_EQ(stats.balancedPeak, 0u);
}

// The measures are nodes, peak and leaves. The second tree ties on nodes, so the count of such
// trees becomes 2 while the peak 3 and leaves 2 of the first one stay. Its peak of 4 does replace
// 3 and moves tallestAt to slot 2; the third tree only ties with it. The leaves add up to 2 + 1 +
// 1 = 4.
TEST(RecordTree, OnlyAStrictlyGreaterValueReplacesAMaximum) {
    ForestStats s;
    recordTree(s, {0, 5, 1}, {5, 3, 2});
    recordTree(s, {0, 5, 2}, {5, 4, 1});
    recordTree(s, {1, 2, 3}, {2, 4, 1});
    EXPECT_EQ(s.maxNodes, 5u);
    EXPECT_EQ(s.maxNodesTrees, 2u);
    EXPECT_EQ(s.maxNodesPeak, 3u);
    EXPECT_EQ(s.maxNodesLeaves, 2u);
    EXPECT_EQ(s.maxPeak, 4u);
    EXPECT_EQ(s.maxPeakTrees, 2u);
    EXPECT_EQ(s.maxPeakNodes, 5u);
    EXPECT_EQ(s.tallestAt.slot, 2u);
    EXPECT_EQ(s.maxLeaves, 2u);
    EXPECT_EQ(s.maxLeavesTrees, 1u);
    EXPECT_EQ(s.maxLeavesNodes, 5u);
    EXPECT_EQ(s.maxLeavesPeak, 3u);
    EXPECT_EQ(s.leafTotal, 4u);
}

TEST(FloorLog2, HalvesTheRange) {
    // Zero has no logarithm and gives -1. Otherwise the result is the position of the highest set
    // bit: 1000 lies between 512 and 1024 and gives 9. The pair 65535 and 65536 sits on the border
    // between the two halves of the word.
    const uint32_t x[] = {0, 1, 2, 3, 4, 1000, 65535, 65536, 4294967295u};
    const int expected[] = {-1, 0, 1, 1, 2, 9, 15, 16, 31};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(floorLog2(x[i]), expected[i]) << x[i];
}

// The flush on many threads measures pools apart and folds them in pool
// order: that must give what recording every tree in turn gives, ties and
// first-tree companions included.
TEST(ForestMerge, PartsFoldedInOrderAreTheTreesRecordedInTurn) {
    // Few distinct values, so that maxima tie often and move late.
    std::vector<TreeMeasure> trees;
    uint32_t seed = 12345;
    // The seed wraps at 32 bits and the division keeps its upper half, as the low bits of such a
    // generator repeat quickly. The first call gives 54236, so next(5) returns 54236 % 5 + 1 = 2.
    auto next = [&](uint32_t range) { return (seed = seed * 1103515245u + 12345u) / 65536 % range + 1; };
    for (int i = 0; i < 40; ++i) trees.push_back(TreeMeasure{next(5), next(4), next(3)});
    // The position comes from the index in the whole list, so a tree has the same one whichever
    // part records it. The slot is unique and shows which of several tied trees was kept.
    auto recordRange = [&](ForestStats& s, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            recordTree(s, TreePosition{int(i % 26), uint32_t(i % 31) + 1, uint32_t(i)}, trees[i]);
    };
    // A field added to ForestStats has to be added here too, or the merge is not checked for it.
    auto fields = [](const ForestStats& s) {
        return std::vector<uint32_t>{s.leafTotal, s.maxNodes, s.maxNodesTrees, s.maxNodesPeak,
                                     s.maxNodesLeaves, s.maxPeak, s.maxPeakTrees, s.maxPeakNodes,
                                     s.maxPeakLeaves, s.maxLeaves, s.maxLeavesTrees, s.maxLeavesNodes,
                                     s.maxLeavesPeak, uint32_t(s.hasTallest), uint32_t(s.tallestAt.letterIndex),
                                     s.tallestAt.length, s.tallestAt.slot};
    };
    ForestStats whole;
    recordRange(whole, 0, trees.size());
    // The cuts include 0 and the full size, so empty parts are folded in as well.
    for (size_t cut1 = 0; cut1 <= trees.size(); cut1 += 3) {
        for (size_t cut2 = cut1; cut2 <= trees.size(); cut2 += 5) {
            ForestStats a, b, c;
            recordRange(a, 0, cut1);
            recordRange(b, cut1, cut2);
            recordRange(c, cut2, trees.size());
            // The order matters: on a tie the earlier tree keeps its place, so b must be folded in
            // before c.
            mergeForestStats(a, b);
            mergeForestStats(a, c);
            EXPECT_EQ(fields(a), fields(whole)) << "cuts at " << cut1 << " and " << cut2;
        }
    }
}

}  // namespace
}  // namespace quorvander

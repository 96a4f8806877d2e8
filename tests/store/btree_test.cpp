/*
 * Checks the B-tree variant of the word store, whose nodes hold one or two keys and up to three
 * children. btreeFindPut records its way down in a WalkStack, which a split needs in order to
 * climb back to the parents. Small trees are compared as text through shape, a large random one
 * through checkTree, and the last tests cover a path that is too deep and a pool that is full. All
 * words of one tree share first letter, length and hash, so they land in the same bucket.
 */
#include "store/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace quorvander {
namespace {

// Members are public because checkTree, a free function, reads nodes through them. One WalkStack
// serves all the calls of a test.
class BTree : public ArenaTest {
public:
    FindPutOutcome put(const std::string& w, uint32_t pathLimit = kBTreePathEntries) {
        return btreeFindPut(arena, counters, *stack, w.c_str(), uint32_t(w.size()), pathLimit);
    }
    NodeRef link(NodeRef n, uint32_t which) { return loadRef(arena.block, n + which); }
    std::string key1(NodeRef n, uint32_t L) { return key(n, kBtKey1, L); }
    std::string key2(NodeRef n, uint32_t L) {
        // A zero first byte marks a missing second key, and the empty string stands for that in
        // the tests.
        return arena.block[n + btreeKey2(L)] == 0 ? "" : key(n, btreeKey2(L), L);
    }
    // "[k1]" or "[k1,k2]" with children in brackets after it.
    std::string shape(NodeRef n, uint32_t L) {
        std::string s = "[" + key1(n, L) + (key2(n, L).empty() ? "" : "," + key2(n, L)) + "]";
        std::vector<uint32_t> links = {kBtLeft, kBtMiddle};
        // The right link counts only beside a second key. A split can leave an old reference
        // there, and following it would show a subtree twice.
        if (!key2(n, L).empty()) links.push_back(kBtRight);
        std::string kids;
        for (uint32_t l : links)
            if (link(n, l) != 0) kids += shape(link(n, l), L);
        return kids.empty() ? s : s + "(" + kids + ")";
    }

    std::unique_ptr<WalkStack> stack = makeWalkStack();
};

TEST_F(BTree, FirstWorkedExample) {
    const char* words[] = {"bake", "bbal", "beci", "bkgc", "bake"};
    // Running totals. The root's first key is free, its second costs one, and following a link
    // costs one. So beci pays 1 for passing bbal in the full root, and bkgc pays 1 for stepping
    // down to [beci].
    const uint64_t attempts[] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(put(words[i]), i == 4 ? FindPutOutcome::Found : FindPutOutcome::Stored) << words[i];
        EXPECT_EQ(counters.attempts, attempts[i]) << words[i];
        if (i == 2) {
            EXPECT_EQ(shape(root("bake"), 4), "[bbal]([bake][beci])");
        }
    }
    EXPECT_EQ(shape(root("bake"), 4), "[bbal]([bake][beci,bkgc])");
    // The split of the full root made two more nodes, a sibling and a new root; bkgc then fitted
    // into an existing leaf. That gives three nodes of 20 bytes.
    EXPECT_EQ(used('b', 4), kBucketTableBytes + 3 * 20);
    EXPECT_EQ(counters.distinct, 4u);
}

TEST_F(BTree, SecondWorkedExampleLeavesAStaleRightLink) {
    const char* words[] = {"bark", "bbhr", "bdth", "bibs", "bldp", "bnpf", "bova"};
    // The last word, bova, costs 3: the second key of root [bbhr,bibs], the link down, and the
    // second key of leaf [bldp,bnpf]. That leaf splits and sends bnpf up, the full root splits in
    // turn, and bibs becomes the new root.
    const uint64_t attempts[] = {0, 0, 1, 2, 4, 6, 9};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(put(words[i]), FindPutOutcome::Stored) << words[i];
        EXPECT_EQ(counters.attempts, attempts[i]) << words[i];
    }
    NodeRef r = root("bark");
    EXPECT_EQ(shape(r, 4), "[bibs]([bbhr]([bark][bdth])[bnpf]([bldp][bova]))");
    NodeRef bbhr = link(r, kBtLeft);
    EXPECT_EQ(key2(bbhr, 4), "");
    // Before its split this node was [bbhr,bibs] with [bldp] on the right. Dropping the second key
    // does not clear the link, so code that walks the tree must test the key before it uses the
    // link.
    EXPECT_EQ(link(bbhr, kBtRight), link(link(r, kBtMiddle), kBtLeft)) << "stale link to [bldp]";
    EXPECT_EQ(used('b', 4), kBucketTableBytes + 7 * 20);
}

TEST_F(BTree, RootKeysCostZeroAndOne) {
    put("bake");
    put("bbal");
    uint64_t before = counters.attempts;
    EXPECT_EQ(put("bake"), FindPutOutcome::Found);
    EXPECT_EQ(counters.attempts, before);
    EXPECT_EQ(put("bbal"), FindPutOutcome::Found);
    EXPECT_EQ(counters.attempts, before + 1);
}

// The shortcut tells exactly the root's keys, with the count the find-or-put
// adds for them, whatever shape the tree has grown to.
TEST_F(BTree, TheRootShortcutCountsWhatTheFindPutCounts) {
    const std::vector<std::string> words = {"bark", "bbhr", "bdth", "bibs", "bldp", "bnpf", "bova"};
    for (size_t n = 1; n <= words.size(); ++n) {
        put(words[n - 1]);
        // Read again after each insert, because a split can put a new root in the bucket. Over the
        // seven inserts the root is [bark], [bark,bbhr], [bbhr], [bbhr,bibs] and finally [bibs],
        // so one and two keys both occur.
        NodeRef r = root("bark");
        std::string k1 = key1(r, 4), k2 = key2(r, 4);
        for (size_t i = 0; i < n; ++i) {
            char padded[32] = {};
            words[i].copy(padded, 4);
            int shortcut = btreeAttemptsAtRoot(arena.block, r, padded, 4);
            uint64_t before = counters.attempts;
            ASSERT_EQ(put(padded), FindPutOutcome::Found);
            EXPECT_EQ(shortcut >= 0, words[i] == k1 || words[i] == k2) << words[i] << " after " << n;
            if (shortcut >= 0) {
                EXPECT_EQ(counters.attempts - before, uint64_t(shortcut)) << words[i] << " after " << n;
            }
        }
    }
}

// Checks every B-tree invariant of one tree and returns its keys in order.
void checkTree(BTree& t, NodeRef n, uint32_t L, int depth, int& leafDepth, std::vector<std::string>& keys,
               uint32_t& nodes) {
    ++nodes;
    std::string k1 = t.key1(n, L), k2 = t.key2(n, L);
    ASSERT_FALSE(k1.empty());
    if (!k2.empty()) {
        ASSERT_LT(k1, k2);
    }
    // Without a second key the right link is taken as 0, since it may be stale.
    NodeRef l = t.link(n, kBtLeft), m = t.link(n, kBtMiddle), r = k2.empty() ? 0 : t.link(n, kBtRight);
    bool leaf = l == 0 && m == 0 && r == 0;
    if (leaf) {
        // The caller passes -1; the first leaf reached sets the depth that the later ones must
        // match.
        if (leafDepth < 0) leafDepth = depth;
        ASSERT_EQ(depth, leafDepth) << "all leaves at one depth";
        keys.push_back(k1);
        if (!k2.empty()) keys.push_back(k2);
        return;
    }
    // An inner node has one child more than it has keys: left and middle for one key, and right as
    // well for two.
    ASSERT_NE(l, 0u);
    ASSERT_NE(m, 0u);
    if (!k2.empty()) {
        ASSERT_NE(r, 0u);
    }
    // Left, first key, middle, second key, right: this yields ascending keys if the subtrees lie
    // between the right keys, and the caller checks that against a sorted set.
    checkTree(t, l, L, depth + 1, leafDepth, keys, nodes);
    keys.push_back(k1);
    checkTree(t, m, L, depth + 1, leafDepth, keys, nodes);
    if (!k2.empty()) {
        keys.push_back(k2);
        checkTree(t, r, L, depth + 1, leafDepth, keys, nodes);
    }
}

TEST_F(BTree, InvariantsHoldAfterEveryInsertIntoOneBucket) {
    // Words of one bucket: first letter, length and hash all equal.
    std::mt19937 rng(11);
    std::vector<std::string> bucket;
    std::set<std::string> seen;
    while (bucket.size() < 3000) {
        std::string w = "m";
        for (int i = 0; i < 6; ++i) w += char('a' + rng() % 26);
        // Words outside the bucket of mazurka are thrown away, and `seen` drops repeats, so every
        // later put must report Stored.
        if (DovHash3plus(w.c_str()) == DovHash3plus("mazurka") && seen.insert(w).second) bucket.push_back(w);
    }
    std::set<std::string> stored;
    for (size_t i = 0; i < bucket.size(); ++i) {
        ASSERT_EQ(put(bucket[i]), FindPutOutcome::Stored) << i;
        stored.insert(bucket[i]);
        // Full checks run at i = 0, 97, 194 and so on up to 2910, and after the last word, since
        // each one walks the whole tree.
        if (i % 97 != 0 && i + 1 != bucket.size()) continue;  // a full check every so often
        int leafDepth = -1;
        std::vector<std::string> keys;
        uint32_t nodes = 0;
        checkTree(*this, root("mazurka"), 7, 1, leafDepth, keys, nodes);
        ASSERT_EQ(keys, std::vector<std::string>(stored.begin(), stored.end())) << i;
        // Nodes reachable from the root must account for all the space used in the pool, so a node
        // that was carved but not linked, or linked twice, would show here.
        ASSERT_EQ(used('m', 7), kBucketTableBytes + nodes * btreeNodeBytes(7)) << i;
    }
    uint64_t before = counters.attempts;
    for (const std::string& w : bucket) ASSERT_EQ(put(w), FindPutOutcome::Found) << w;
    EXPECT_GT(counters.attempts, before);
    EXPECT_EQ(counters.distinct, bucket.size());
}

TEST_F(BTree, APathDeeperThanTheLimitOverflowsAndChangesNothing) {
    const char* words[] = {"bark", "bbhr", "bdth", "bibs", "bldp", "bnpf", "bova"};  // three levels
    for (const char* w : words) ASSERT_EQ(put(w), FindPutOutcome::Stored);
    uint32_t before = used('b', 4);
    std::string treeBefore = shape(root("bark"), 4);
    // bsne belongs in the leaf [bova], reached through [bibs] and [bnpf], so its path needs three
    // entries. With two the call has to give up before it writes anything; with three the word
    // fits into that leaf without a split.
    EXPECT_EQ(put("bsne", 2), FindPutOutcome::PathOverflow);
    EXPECT_EQ(used('b', 4), before);
    EXPECT_EQ(shape(root("bark"), 4), treeBefore);
    EXPECT_EQ(counters.distinct, 7u);
    EXPECT_EQ(put("bsne", 3), FindPutOutcome::Stored);
}

TEST_F(BTree, ASplitThatFindsNoRoomHasAlreadyCountedTheWord) {
    put("bake");
    put("bbal");  // one full leaf: the next new word splits it
    uint32_t room = arena.poolSize[4] - used('b', 4);
    // Leaves exactly one node's size, 20 bytes, which is still refused because a node may not
    // reach the pool's last byte.
    ASSERT_NE(carveNode(arena, 1, 4, room - 20), 0u);
    EXPECT_EQ(put("beci"), FindPutOutcome::PoolExhausted);
    // Two words are stored, yet the count is 3: here a new word is counted before the split asks
    // for space. The binary tree differs, as its count stays put on a refusal, so `distinct` can
    // exceed the number of stored words once a pool is full.
    EXPECT_EQ(counters.distinct, 3u);
}

}  // namespace
}  // namespace quorvander

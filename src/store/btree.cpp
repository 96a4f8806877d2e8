/*
 * Finds a word in the order-3 B-tree of its bucket or inserts it there, keeping all leaves of a
 * tree at one depth. A first descent from the root searches for the word and counts key
 * comparisons. If the tree lacks the word, a second descent records the nodes and links followed
 * in the WalkStack, since nodes hold no link to their parent. A full leaf is split, and its middle
 * key climbs the recorded path until a node with one key takes it or a new root is made. The
 * helpers share one Insertion and name nodes by their offset in the arena's block.
 */
#include "store/btree.h"

#include <cstring>

#include "store/hash.h"

namespace quorvander {
namespace {

// Everything one insertion works on.
struct Insertion {
    WordArena& arena;
    uint8_t* block;
    int letter;
    uint32_t length;
    const char* word;
};

uint8_t* key1(const Insertion& in, NodeRef n) { return in.block + n + kBtKey1; }
uint8_t* key2(const Insertion& in, NodeRef n) { return in.block + n + btreeKey2(in.length); }
// Letters are never zero, so the first byte alone tells whether key2 is in use. Zeroing that byte
// drops the key, even though its other letters stay behind.
bool hasKey2(const Insertion& in, NodeRef n) { return *key2(in, n) != 0; }
NodeRef link(const Insertion& in, NodeRef n, uint32_t which) { return loadRef(in.block, n + which); }
void setLink(const Insertion& in, NodeRef n, uint32_t which, NodeRef to) {
    storeRef(in.block, n + which, to);
}
void copyKey(const Insertion& in, void* to, const void* from) { std::memcpy(to, from, in.length); }

// The rule of direction at one node. Returns true when the word is in the
// node; otherwise sets `next` to the link to follow. Adds key comparisons.
bool direction(const Insertion& in, NodeRef n, uint32_t& next, uint64_t& comparisons) {
    ++comparisons;
    int r = compareKey(key1(in, n), in.word, in.length);
    if (r > 0) { next = kBtLeft; return false; }
    if (r == 0) return true;
    // A node with one key has only left and middle children. Leaving here is what keeps a stale
    // right link from being followed.
    if (!hasKey2(in, n)) { next = kBtMiddle; return false; }
    ++comparisons;
    r = compareKey(key2(in, n), in.word, in.length);
    if (r > 0) { next = kBtMiddle; return false; }
    if (r == 0) return true;
    next = kBtRight;
    return false;
}

// Splits the full leaf, leaving the smallest key in it and the largest in
// the new sibling; `promoted` receives the middle key.
NodeRef splitLeaf(const Insertion& in, NodeRef leaf, uint32_t place, uint8_t* promoted) {
    NodeRef n = carveNode(in.arena, in.letter, in.length, btreeNodeBytes(in.length));
    if (n == 0) return 0;
    // The branches order the word among the leaf's two keys. With b and d in the leaf, the leaf,
    // `promoted` and the sibling end up as a, b, d for the word a; as b, c, d for c; and as b, d,
    // e for e.
    if (place == kBtLeft) {
        copyKey(in, promoted, key1(in, leaf));
        copyKey(in, key1(in, leaf), in.word);
        copyKey(in, key1(in, n), key2(in, leaf));
    } else if (place == kBtMiddle) {
        copyKey(in, promoted, in.word);
        copyKey(in, key1(in, n), key2(in, leaf));
    } else {
        copyKey(in, promoted, key2(in, leaf));
        copyKey(in, key1(in, n), in.word);
    }
    *key2(in, leaf) = 0;
    return n;
}

// Splits the full inner node p, whose child s at `place` has just split off r.
// `promoted` carries the key arriving from below in and the key handed up out.
NodeRef splitInner(const Insertion& in, NodeRef p, uint32_t place, NodeRef s, NodeRef r,
                   uint8_t* promoted) {
    NodeRef m = carveNode(in.arena, in.letter, in.length, btreeNodeBytes(in.length));
    if (m == 0) return 0;
    uint8_t u[kMaxWordLength];
    // `promoted` is both input and output, so the arriving key is saved before a branch overwrites
    // it.
    copyKey(in, u, promoted);
    if (place == kBtLeft) {
        copyKey(in, promoted, key1(in, p));
        copyKey(in, key1(in, p), u);
        copyKey(in, key1(in, m), key2(in, p));
        setLink(in, m, kBtLeft, link(in, p, kBtMiddle));
        setLink(in, m, kBtMiddle, link(in, p, kBtRight));
        setLink(in, p, kBtMiddle, r);
    } else if (place == kBtMiddle) {
        // The arriving key lies between p's two keys, so it is the middle one and goes up
        // unchanged in `promoted`. p keeps s as its middle child.
        copyKey(in, key1(in, m), key2(in, p));
        setLink(in, m, kBtLeft, r);
        setLink(in, m, kBtMiddle, link(in, p, kBtRight));
    } else {
        copyKey(in, promoted, key2(in, p));
        copyKey(in, key1(in, m), u);
        setLink(in, m, kBtLeft, s);
        setLink(in, m, kBtMiddle, r);
    }
    *key2(in, p) = 0;  // p's right link is left as it was: stale from now on
    return m;
}

// Puts the promoted key and the new right half r into p, which has one key.
void insertIntoInner(const Insertion& in, NodeRef p, uint32_t place, NodeRef r,
                     const uint8_t* promoted) {
    if (place == kBtLeft) {
        // Key1 and the middle link must move one place right before they are overwritten. The left
        // link already points at s, the lower half.
        copyKey(in, key2(in, p), key1(in, p));
        copyKey(in, key1(in, p), promoted);
        setLink(in, p, kBtRight, link(in, p, kBtMiddle));
        setLink(in, p, kBtMiddle, r);
    } else {
        copyKey(in, key2(in, p), promoted);
        setLink(in, p, kBtRight, r);
    }
}

}  // namespace

FindPutOutcome btreeFindPut(WordArena& arena, StoreTally& counters, WalkStack& path,
                            const char* word, uint32_t length, uint32_t pathLimit) {
    uint32_t slot = bucketSlot(arena, word[0] - 'a', length, dovHashOfLetters(word, length));
    NodeRef root = bucketRoot(arena, word[0] - 'a', length, slot);
    return btreeFindPutInBucket(arena, counters, path, slot, root, word, length, pathLimit);
}

FindPutOutcome btreeFindPutInBucket(WordArena& arena, StoreTally& counters, WalkStack& path,
                                    uint32_t slot, NodeRef root, const char* word, uint32_t length,
                                    uint32_t pathLimit) {
    Insertion in{arena, arena.block, word[0] - 'a', length, word};
    if (root == 0) {
        NodeRef n = carveNode(arena, in.letter, length, btreeNodeBytes(length));
        if (n == 0) return FindPutOutcome::PoolExhausted;
        // The new node's links and key2 need no clearing, because the arena's storage starts
        // zero-filled.
        plantRoot(arena, in.letter, length, slot, n);
        copyKey(in, key1(in, n), word);
        ++counters.distinct;
        return FindPutOutcome::Stored;
    }

    uint64_t comparisons = 0;
    uint32_t next = 0;
    for (NodeRef n = root; n != 0; n = link(in, n, next)) {
        if (direction(in, n, next, comparisons)) {
            counters.attempts += comparisons - 1;
            return FindPutOutcome::Found;
        }
    }
    // The root was compared at least once, so this cannot wrap. Passing a two-key root on the
    // right and then a one-key leaf makes 3 comparisons and counts 2 attempts.
    counters.attempts += comparisons - 1;

    // Second descent: record (node, link followed) down to the leaf.
    uint32_t depth = 0;
    uint64_t ignored = 0;
    for (NodeRef n = root; n != 0; n = link(in, n, next)) {
        // Nothing in the tree has been changed yet when a path is found to be too deep.
        if (depth == pathLimit) return FindPutOutcome::PathOverflow;
        direction(in, n, next, ignored);
        path.cells[2 * depth] = n;
        path.cells[2 * depth + 1] = next;
        ++depth;
    }

    NodeRef leaf = path.cells[2 * (depth - 1)];
    uint32_t place = path.cells[2 * (depth - 1) + 1];
    if (!hasKey2(in, leaf)) {
        if (place == kBtLeft) {
            copyKey(in, key2(in, leaf), key1(in, leaf));
            copyKey(in, key1(in, leaf), word);
        } else {
            copyKey(in, key2(in, leaf), word);
        }
        ++counters.distinct;
        return FindPutOutcome::Stored;
    }

    ++counters.distinct;
    uint8_t promoted[kMaxWordLength];
    NodeRef s = leaf;
    NodeRef r = splitLeaf(in, leaf, place, promoted);
    if (r == 0) return FindPutOutcome::PoolExhausted;
    // On each round s and r are the halves of the node just split, and `promoted` sorts between
    // them. With depth 3 the leaf is entry 2, and the loop visits entries 1 and 0.
    for (uint32_t i = depth - 1; i > 0; --i) {
        NodeRef p = path.cells[2 * (i - 1)];
        uint32_t pPlace = path.cells[2 * (i - 1) + 1];
        if (!hasKey2(in, p)) {
            insertIntoInner(in, p, pPlace, r, promoted);
            return FindPutOutcome::Stored;
        }
        NodeRef m = splitInner(in, p, pPlace, s, r, promoted);
        if (m == 0) return FindPutOutcome::PoolExhausted;
        s = p;
        r = m;
    }
    // Even the old root was full, so the tree grows by one level at the top, which deepens every
    // leaf equally.
    NodeRef q = carveNode(arena, in.letter, length, btreeNodeBytes(length));
    if (q == 0) return FindPutOutcome::PoolExhausted;
    copyKey(in, key1(in, q), promoted);
    setLink(in, q, kBtLeft, s);
    setLink(in, q, kBtMiddle, r);
    // The bucket's tree map bit was set when its first node was planted, so only the slot has to
    // change.
    storeRef(in.block, slot, q);
    return FindPutOutcome::Stored;
}

}  // namespace quorvander

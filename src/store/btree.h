// Tree method Y: a B-tree of order 3 in every bucket.
// Node layout (12 + 2L bytes, packed): left @0, middle @4, right @8,
// key1 @12, key2 @12+L. key2 is empty while its first byte is zero, and then
// `right` may hold a stale link that nothing follows.
//
// Threads: as for bst.h, a find-or-put touches only the word's own pool, so
// threads may store side by side into different pools, never into one; the
// WalkStack and the StoreTally are each caller's own.
#pragma once
#include <cstdint>

#include "store/arena.h"
#include "store/find_put.h"
#include "store/hash.h"
#include "store/walk_stack.h"

namespace quorvander {

constexpr uint32_t kBtLeft = 0;
constexpr uint32_t kBtMiddle = 4;
constexpr uint32_t kBtRight = 8;
constexpr uint32_t kBtKey1 = 12;
constexpr uint32_t kBTreePathEntries = kWalkStackCells / 2;  // 98,304

inline uint32_t btreeNodeBytes(uint32_t length) { return 12 + 2 * length; }
inline uint32_t btreeKey2(uint32_t length) { return kBtKey1 + length; }

// `word` holds L letters a..z and a zero byte after them. The insertion path
// is recorded in `path`; a path deeper than `pathLimit` entries overflows.
FindPutOutcome btreeFindPut(WordArena& arena, StoreTally& counters, WalkStack& path,
                            const char* word, uint32_t length,
                            uint32_t pathLimit = kBTreePathEntries);

// btreeFindPut for a word whose bucket slot (at `slot` in the arena) and
// its root (0 for an empty bucket) are known already.
FindPutOutcome btreeFindPutInBucket(WordArena& arena, StoreTally& counters, WalkStack& path,
                                    uint32_t slot, NodeRef root, const char* word, uint32_t length,
                                    uint32_t pathLimit = kBTreePathEntries);

// For a word that is a key of the root of its tree, the attempts
// btreeFindPut would count: none for key1, one for key2 (the comparisons
// it makes, less one); -1 when the word is neither. `root` is the tree's
// root (not 0); 32 bytes of `word` are readable.
inline int btreeAttemptsAtRoot(const uint8_t* block, NodeRef root, const char* word,
                               uint32_t length) {
    int r = compareKeyToPadded(block + root + kBtKey1, word, length);
    if (r == 0) return 0;
    const uint8_t* key2 = block + root + btreeKey2(length);
    if (r > 0 || *key2 == 0) return -1;
    return compareKeyToPadded(key2, word, length) == 0 ? 1 : -1;
}

}  // namespace quorvander

// Tree method X: an unbalanced binary search tree in every bucket.
// Node layout (8 + L bytes, packed): left @0, right @4, key @8 (L letters).
//
// Threads: a find-or-put touches only the pool of the word's first letter
// and length; two threads may call it side by side for words of different
// pools, never of the same one (see arena.h). The StoreTally is the
// caller's own.
#pragma once
#include <cstdint>

#include "store/arena.h"
#include "store/find_put.h"
#include "store/hash.h"

namespace quorvander {

constexpr uint32_t kBstLeft = 0;
constexpr uint32_t kBstRight = 4;
constexpr uint32_t kBstKey = 8;

inline uint32_t bstNodeBytes(uint32_t length) { return 8 + length; }

// `word` holds L letters a..z and a zero byte after them.
FindPutOutcome bstFindPut(WordArena& arena, StoreTally& counters, const char* word,
                          uint32_t length);

// bstFindPut for a word whose bucket slot (at `slot` in the arena) and
// its root (0 for an empty bucket) are known already.
FindPutOutcome bstFindPutInBucket(WordArena& arena, StoreTally& counters, uint32_t slot, NodeRef root,
                                  const char* word, uint32_t length);

// Most words met again are the root key of their tree. For such a word
// this gives the attempts bstFindPut would count (the one key it meets),
// without hashing it again; -1 when the word is not the root's key.
// `root` is the tree's root (not 0); 32 bytes of `word` are readable.
inline int bstAttemptsAtRoot(const uint8_t* block, NodeRef root, const char* word,
                             uint32_t length) {
    return compareKeyToPadded(block + root + kBstKey, word, length) == 0 ? 1 : -1;
}

}  // namespace quorvander

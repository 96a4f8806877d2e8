// Tree method Y: a B-tree of order 3 in every bucket.
// Node layout (12 + 2L bytes, packed): left @0, middle @4, right @8,
// key1 @12, key2 @12+L. key2 is empty while its first byte is zero, and then
// `right` may hold a stale link that nothing follows.
#pragma once
#include <cstdint>

#include "scan/run_counters.h"
#include "store/arena.h"
#include "store/find_put.h"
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
FindPutOutcome btreeFindPut(WordArena& arena, RunCounters& counters, WalkStack& path,
                            const char* word, uint32_t length,
                            uint32_t pathLimit = kBTreePathEntries);

}  // namespace quorvander

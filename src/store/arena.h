// The word arena: one zero-filled block cut into 26 letter blocks of 31
// length pools each. Every pool starts with its 8,192-slot bucket table and
// a sentinel slot, followed by node storage taken with a bump cursor.
//
// Threads: the block is shared, its pools are not. A pool (its bucket
// table, its nodes and its cursor) is written by one thread at a time: the
// one-thread scan, or the pipeline's worker that holds the pool's group,
// and read by one thread at a time in the flush. Nothing here locks; the
// pipeline hands a group from one worker to the next under its mutex,
// which orders every write of the one before the reads of the next.
// allocatedMB, poolSize and the other sizes are set before any thread
// starts and only read afterwards.
#pragma once
#include <cstdint>
#include <cstring>

#include "store/limits.h"

namespace quorvander {

constexpr int kPools = kLetters * kMaxWordLength;  // 806
constexpr uint32_t kSlotsPerTable = 8192;
constexpr uint32_t kBucketTableBytes = 32768 + 4;  // slots plus sentinel
constexpr uint64_t kBuckets = uint64_t(kPools) * kSlotsPerTable;  // 6,602,752
constexpr int kMaxMemoryPerLetterKB = 10506;        // keeps totalBytes in 32 bits
constexpr uint32_t kTreeMapWords = kSlotsPerTable / 64;  // of a pool's tree map

// Weight of each word length 1..31 (index 0 unused); they add up to 476.
extern const uint32_t kLengthWeights[kMaxWordLength + 1];
// A pool of length L gets kLengthWeights[L] / kLengthWeightUnit of BufferSize.
constexpr uint32_t kLengthWeightUnit = 31;

// Byte offset of a node from the block's start; 0 means "no node".
using NodeRef = uint32_t;

struct WordArena {
    uint8_t* block = nullptr;
    uint32_t bytesPerLetter = 0;
    uint32_t poolSize[kMaxWordLength + 1] = {};
    uint32_t poolOffset[kMaxWordLength + 1] = {};
    uint32_t letterBlockBytes = 0;
    uint32_t totalBytes = 0;
    uint32_t allocatedMB = 0;
    uint32_t cursor[kPools] = {};  // offset of next free byte
    // A bit a bucket slot, kTreeMapWords words a pool: set once the bucket
    // holds a tree, so that the flush visits those buckets only. A pool's
    // words are written by the thread that holds the pool, like its nodes.
    uint64_t* treeMap = nullptr;
};

inline int poolIndex(int letterIndex, uint32_t length) {
    return letterIndex * kMaxWordLength + int(length) - 1;
}

// Computes every size from the memory per letter (1023..10506 KB).
void arenaComputeSizes(WordArena& arena, uint32_t memoryPerLetterKB);

// Obtains the zero-filled block and tree map and prepares every pool;
// false if either is refused.
bool arenaAllocate(WordArena& arena);

// Back to the arena as arenaAllocate left it: every pool empty, the same
// block. Only the bytes that pools used are cleared.
void arenaReset(WordArena& arena);

// Gives the block and the tree map back.
void arenaFree(WordArena& arena);

// The largest memory per letter below `below` (and 1023 or more) whose
// block and tree map the system grants at this moment together with
// `alongside` bytes more, in one piece: what the run takes beside them;
// 0 when not even 1023's are.
uint32_t largestGrantedMemoryPerLetter(uint32_t below, uint64_t alongside);

inline uint32_t poolStart(const WordArena& a, int letterIndex, uint32_t length) {
    return uint32_t(letterIndex) * a.letterBlockBytes + a.poolOffset[length];
}

inline uint32_t bucketSlot(const WordArena& a, int letterIndex, uint32_t length, uint32_t h) {
    return poolStart(a, letterIndex, length) + 4 * h;
}

// Takes n bytes of the pool's node storage. Returns 0 when the pool is
// exhausted: a node that would reach the pool's last byte is refused.
inline NodeRef carveNode(WordArena& a, int letterIndex, uint32_t length, uint32_t n) {
    int p = poolIndex(letterIndex, length);
    uint32_t start = poolStart(a, letterIndex, length);
    uint32_t used = a.cursor[p] - start;
    if (uint64_t(used) + n >= a.poolSize[length]) return 0;
    NodeRef node = a.cursor[p];
    a.cursor[p] += n;
    return node;
}

// The most bytes (bucket table included) that a pool of this length uses.
inline uint32_t lengthHighWater(const WordArena& a, uint32_t length) {
    uint32_t most = 0;
    for (int letter = 0; letter < kLetters; ++letter) {
        uint32_t used = a.cursor[poolIndex(letter, length)] - poolStart(a, letter, length);
        if (used > most) most = used;
    }
    return most;
}

// The tree map of pool p: bit h of word h / 64 is set when bucket h holds a tree.
inline const uint64_t* poolTreeMap(const WordArena& a, int p) {
    return a.treeMap + size_t(p) * kTreeMapWords;
}

// The start of pool p (its bucket table), by its index.
inline uint32_t poolStartOf(const WordArena& a, int p) {
    return poolStart(a, p / kMaxWordLength, uint32_t(p % kMaxWordLength) + 1);
}

// True when no node was ever carved from pool p: none of its buckets holds a tree.
inline bool poolUntouched(const WordArena& a, int p) { return a.cursor[p] == poolStartOf(a, p) + kBucketTableBytes; }

// Links are packed without alignment, so they are read and written byte-wise.
inline NodeRef loadRef(const uint8_t* block, uint32_t at) {
    NodeRef r;
    std::memcpy(&r, block + at, sizeof r);
    return r;
}
inline void storeRef(uint8_t* block, uint32_t at, NodeRef r) {
    std::memcpy(block + at, &r, sizeof r);
}

// The root of the bucket at `slot` of the pool of the letter and length, 0
// for an empty bucket. A bucket is read only once the tree map says it
// holds a tree: reading an untouched page would map the shared zero page,
// and the first write after that read must flush the mapping from the TLB
// of every core the process runs on.
inline NodeRef bucketRoot(const WordArena& a, int letterIndex, uint32_t length, uint32_t slot) {
    uint32_t h = (slot - poolStart(a, letterIndex, length)) / 4;
    uint64_t word = a.treeMap[size_t(poolIndex(letterIndex, length)) * kTreeMapWords + h / 64];
    return (word >> (h % 64)) & 1 ? loadRef(a.block, slot) : 0;
}

// Hangs `root` in the empty bucket at `slot` of the pool of the letter and
// length, and marks the bucket in the pool's tree map.
inline void plantRoot(WordArena& a, int letterIndex, uint32_t length, uint32_t slot, NodeRef root) {
    storeRef(a.block, slot, root);
    uint32_t h = (slot - poolStart(a, letterIndex, length)) / 4;
    a.treeMap[size_t(poolIndex(letterIndex, length)) * kTreeMapWords + h / 64] |= uint64_t(1) << (h % 64);
}

}  // namespace quorvander

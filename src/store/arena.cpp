#include "store/arena.h"

#include <cstring>

#include <cstdlib>

#include "port/pages.h"

namespace quorvander {

const uint32_t kLengthWeights[kMaxWordLength + 1] = {
    0,  1,  1,  1,  4,  11, 22, 37, 47, 53, 50, 46, 38, 32, 25, 20,
    18, 14, 10, 8,  7,  6,  5,  4,  3,  3,  2,  2,  2,  2,  1,  1};

void arenaComputeSizes(WordArena& a, uint32_t kb) {
    a.bytesPerLetter = kb * 1024;
    uint32_t sum = 0;
    for (uint32_t L = 1; L <= kMaxWordLength; ++L) {
        a.poolOffset[L] = sum;
        a.poolSize[L] = uint32_t(uint64_t(a.bytesPerLetter) * kLengthWeights[L] / kLengthWeightUnit);
        sum += a.poolSize[L];
    }
    a.letterBlockBytes = sum;
    a.totalBytes = 26 * sum + 1;
    a.allocatedMB = (a.totalBytes >> 20) + 1;
}

bool arenaAllocate(WordArena& a) {
    // calloc hands out zeroed pages on demand, so the bucket tables and the
    // sentinel slots are already clear and untouched node storage costs no RAM.
    a.block = static_cast<uint8_t*>(std::calloc(a.totalBytes, 1));
    a.treeMap = static_cast<uint64_t*>(std::calloc(size_t(kPools) * kTreeMapWords, sizeof(uint64_t)));
    if (a.block == nullptr || a.treeMap == nullptr) {
        arenaFree(a);
        return false;
    }
    // Workers read the tree map before they write it; a page of it first
    // read would be the zero page, whose first write flushes the TLB of
    // every core. Written now, each of its pages is the process's own.
    volatile uint64_t* map = a.treeMap;
    for (size_t w = 0; w < size_t(kPools) * kTreeMapWords; w += 4096 / sizeof(uint64_t)) map[w] = 0;
    for (int letter = 0; letter < kLetters; ++letter)
        for (uint32_t L = 1; L <= kMaxWordLength; ++L)
            a.cursor[poolIndex(letter, L)] = poolStart(a, letter, L) + kBucketTableBytes;
    return true;
}

void arenaReset(WordArena& a) {
    for (int letter = 0; letter < kLetters; ++letter)
        for (uint32_t L = 1; L <= kMaxWordLength; ++L) {
            uint32_t start = poolStart(a, letter, L);
            uint32_t& cursor = a.cursor[poolIndex(letter, L)];
            // A pool without nodes has no slot set: its pages stay untouched.
            if (cursor != start + kBucketTableBytes) std::memset(a.block + start, 0, cursor - start);
            cursor = start + kBucketTableBytes;
        }
    std::memset(a.treeMap, 0, size_t(kPools) * kTreeMapWords * sizeof(uint64_t));
}

void arenaFree(WordArena& a) {
    std::free(a.block);
    std::free(a.treeMap);
    a.block = nullptr;
    a.treeMap = nullptr;
}

namespace {

// Asked of the system itself, so that a refusal leaves nothing behind that
// a run started afresh would not have.
bool granted(uint32_t kb, uint64_t alongside) {
    WordArena probe;
    arenaComputeSizes(probe, kb);
    const size_t sizes[] = {probe.totalBytes, size_t(kPools) * kTreeMapWords * sizeof(uint64_t), size_t(alongside)};
    return pagesGranted(sizes, 3);
}

}  // namespace

uint32_t largestGrantedMemoryPerLetter(uint32_t below, uint64_t alongside) {
    uint32_t lo = 1023, hi = below;  // granted(lo) is to be found out; hi is refused
    if (hi <= lo || !granted(lo, alongside)) return 0;
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (granted(mid, alongside)) lo = mid;
        else hi = mid;
    }
    return lo;
}

}  // namespace quorvander

// A real default-sized arena for the word-store tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "store/run_counters.h"
#include "store/arena.h"
#include "store/hash.h"

namespace quorvander {

// Gives each test a freshly allocated arena and reads its raw block directly, so tests can check
// bucket slots, stored key bytes and pool cursors.
class ArenaTest : public ::testing::Test {
public:
    void SetUp() override { makeArena(1023); }
    void TearDown() override { arenaFree(arena); }
    // Frees first, so a test can call it again for another size. A failed assertion returns only
    // from this helper, not from the calling test body.
    void makeArena(uint32_t kb) {
        arenaFree(arena);
        arenaComputeSizes(arena, kb);
        ASSERT_TRUE(arenaAllocate(arena));
    }
    // The word must start with a lower-case letter, since 'a' to 'z' become indexes 0 to 25.
    NodeRef root(const std::string& word) {
        uint32_t L = uint32_t(word.size());
        return loadRef(arena.block, bucketSlot(arena, word[0] - 'a', L, DovHash3plus(word.c_str())));
    }
    std::string key(NodeRef node, uint32_t offset, uint32_t length) {
        return std::string(reinterpret_cast<const char*>(arena.block + node + offset), length);
    }
    // Cursors count from a shared origin, so the pool's start is subtracted.
    uint32_t used(char letter, uint32_t L) {
        int l = letter - 'a';
        return arena.cursor[poolIndex(l, L)] - poolStart(arena, l, L);
    }

    WordArena arena;
    RunCounters counters;
};

}  // namespace quorvander

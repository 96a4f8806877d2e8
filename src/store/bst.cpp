#include "store/bst.h"

#include <cstring>

#include "store/hash.h"

namespace quorvander {

// Takes a node for the new word and links it in at `at`, a bucket slot or a
// link field; false when the pool has no room, with nothing changed.
static bool hangNewNode(WordArena& arena, RunCounters& counters, int letter, const char* word,
                        uint32_t length, uint32_t at) {
    NodeRef n = carveNode(arena, letter, length, bstNodeBytes(length));
    if (n == 0) return false;
    std::memcpy(arena.block + n + kBstKey, word, length);
    storeRef(arena.block, at, n);
    ++counters.distinct;
    return true;
}

FindPutOutcome bstFindPut(WordArena& arena, RunCounters& counters, const char* word,
                          uint32_t length) {
    int letter = word[0] - 'a';
    uint32_t slot = bucketSlot(arena, letter, length, DovHash3plus(word));
    const uint8_t* block = arena.block;
    NodeRef node = loadRef(block, slot);
    if (node == 0) {
        return hangNewNode(arena, counters, letter, word, length, slot) ? FindPutOutcome::Stored
                                                                        : FindPutOutcome::PoolExhausted;
    }
    for (;;) {
        int r = std::memcmp(block + node + kBstKey, word, length);
        if (r == 0) {
            ++counters.attempts;
            return FindPutOutcome::Found;
        }
        uint32_t link = node + (r > 0 ? kBstLeft : kBstRight);
        NodeRef next = loadRef(block, link);
        if (next == 0) {
            // The comparison at the node the word would hang under counts only if it hangs.
            if (!hangNewNode(arena, counters, letter, word, length, link)) return FindPutOutcome::PoolExhausted;
            ++counters.attempts;
            return FindPutOutcome::Stored;
        }
        ++counters.attempts;
        node = next;
    }
}

}  // namespace quorvander

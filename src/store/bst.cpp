#include "store/bst.h"

#include <cstring>

#include "store/hash.h"

namespace quorvander {

static NodeRef newBstNode(WordArena& arena, int letter, const char* word, uint32_t length) {
    NodeRef n = carveNode(arena, letter, length, bstNodeBytes(length));
    if (n != 0) std::memcpy(arena.block + n + kBstKey, word, length);
    return n;
}

FindPutOutcome bstFindPut(WordArena& arena, RunCounters& counters, const char* word,
                          uint32_t length) {
    int letter = word[0] - 'a';
    uint32_t slot = bucketSlot(arena, letter, length, DovHash3plus(word));
    uint8_t* block = arena.block;
    NodeRef node = loadRef(block, slot);
    if (node == 0) {
        NodeRef n = newBstNode(arena, letter, word, length);
        if (n == 0) return FindPutOutcome::PoolExhausted;
        storeRef(block, slot, n);
        ++counters.distinct;
        return FindPutOutcome::Stored;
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
            NodeRef n = newBstNode(arena, letter, word, length);
            if (n == 0) return FindPutOutcome::PoolExhausted;
            storeRef(block, link, n);
            ++counters.distinct;
            ++counters.attempts;
            return FindPutOutcome::Stored;
        }
        ++counters.attempts;
        node = next;
    }
}

}  // namespace quorvander

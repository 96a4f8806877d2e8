#include "store/bst.h"

#include <cstring>

#include "store/hash.h"

namespace quorvander {
namespace {

// Hangs a new node for the word on the empty link at `link` (the bucket
// slot itself for an empty bucket). `compared` counts the keys the search
// met; the last one is not counted if the pool has no room.
FindPutOutcome hangNewNode(WordArena& arena, StoreTally& counters, int letter, const char* word,
                           uint32_t length, uint32_t link, uint64_t compared) {
    NodeRef n = carveNode(arena, letter, length, bstNodeBytes(length));
    if (n == 0) {
        if (compared > 0) counters.attempts += compared - 1;
        return FindPutOutcome::PoolExhausted;
    }
    std::memcpy(arena.block + n + kBstKey, word, length);
    if (compared == 0) plantRoot(arena, letter, length, link, n);  // the bucket was empty
    else storeRef(arena.block, link, n);
    ++counters.distinct;
    counters.attempts += compared;
    return FindPutOutcome::Stored;
}

}  // namespace

FindPutOutcome bstFindPut(WordArena& arena, StoreTally& counters, const char* word,
                          uint32_t length) {
    uint32_t slot = bucketSlot(arena, word[0] - 'a', length, dovHashOfLetters(word, length));
    NodeRef root = bucketRoot(arena, word[0] - 'a', length, slot);
    return bstFindPutInBucket(arena, counters, slot, root, word, length);
}

FindPutOutcome bstFindPutInBucket(WordArena& arena, StoreTally& counters, uint32_t slot, NodeRef root,
                                  const char* word, uint32_t length) {
    int letter = word[0] - 'a';
    uint32_t link = slot;
    const uint8_t* block = arena.block;
    uint64_t compared = 0;
    for (NodeRef node = root; node != 0; node = loadRef(block, link)) {
        int r = compareKey(block + node + kBstKey, word, length);
        ++compared;
        if (r == 0) {
            counters.attempts += compared;
            return FindPutOutcome::Found;
        }
        link = node + (r > 0 ? kBstLeft : kBstRight);
    }
    return hangNewNode(arena, counters, letter, word, length, link, compared);
}

}  // namespace quorvander

// Storing words in the word store: the one find-or-put of each tree method,
// the shortcut for a word at the root of its tree, and the store of a whole
// batch of words with the memory of the buckets and roots ahead fetched
// while a word is stored.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "port/builtins.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/find_put.h"
#include "store/tree_method.h"
#include "store/walk_stack.h"

namespace quorvander {

// Calls body(std::integral_constant<TreeMethod, m>{}) for the method m:
// the one place where the method is turned into code.
template <class Body>
decltype(auto) withTreeMethod(TreeMethod method, Body&& body) {
    if (method == TreeMethod::X) return body(std::integral_constant<TreeMethod, TreeMethod::X>{});
    return body(std::integral_constant<TreeMethod, TreeMethod::Y>{});
}

// The attempts of a word that is a key of its tree's root (not 0), or -1.
template <TreeMethod method>
inline int attemptsAtRoot(const uint8_t* block, NodeRef root, const char* word, uint32_t length) {
    if constexpr (method == TreeMethod::X) return bstAttemptsAtRoot(block, root, word, length);
    else return btreeAttemptsAtRoot(block, root, word, length);
}

// The find-or-put of the word whose bucket slot is `slot` and holds `root`;
// `stack` is the B-tree path (method Y).
template <TreeMethod method>
inline FindPutOutcome findPutInBucket(WordArena& arena, StoreTally& tally, WalkStack* stack, uint32_t slot,
                                      NodeRef root, const char* word, uint32_t length) {
    if constexpr (method == TreeMethod::X) return bstFindPutInBucket(arena, tally, slot, root, word, length);
    else return btreeFindPutInBucket(arena, tally, *stack, slot, root, word, length);
}

// Words for the store, in the order they are to be stored: entries of an
// index (4 bytes), a bucket slot (4), a length (1) and the letters, with 32
// readable bytes after every entry's length.
struct WordBatch {
    uint8_t* bytes = nullptr;  // not cleared: only what add wrote is read
    size_t capacity = 0;
    size_t used = 0;

    // Starts the batch in room of the caller's, which must outlive it.
    void lend(uint8_t* room, size_t size) {
        bytes = room;
        capacity = size;
        used = 0;
    }
    // `letters` has 32 readable bytes, zeros after the word.
    void add(uint32_t index, uint32_t slot, const char* letters, uint32_t length) {
        if (capacity < used + 41) grow();
        uint8_t* p = bytes + used;
        std::memcpy(p, &index, 4);
        std::memcpy(p + 4, &slot, 4);
        p[8] = uint8_t(length);
        std::memcpy(p + 9, letters, 32);
        used += 9 + length;
    }
    // Drops the entries of the first n bytes: the later ones move to the
    // front, the letters readable after the last one with them.
    void dropFront(size_t n) {
        if (n == 0) return;
        std::memmove(bytes, bytes + n, std::min(capacity, used + 32) - n);
        used -= n;
    }
    const uint8_t* begin() const { return bytes; }
    const uint8_t* end() const { return bytes + used; }

private:
    std::unique_ptr<uint8_t[]> owned_;  // once the lent room was outgrown

    void grow() {
        size_t more = std::max<size_t>(2 * capacity, 1 << 12);
        std::unique_ptr<uint8_t[]> larger(new uint8_t[more]);
        if (used > 0) std::memcpy(larger.get(), bytes, std::min(capacity, used + 32));
        owned_ = std::move(larger);
        bytes = owned_.get();
        capacity = more;
    }
};

// What the store did with a batch. The results of a chunk's groups lie side
// by side and are written by different threads: each has cache lines of its own.
struct alignas(64) BatchResult {
    std::vector<uint32_t> newWords;  // indices of the words it stored, ascending
    StoreTally tally;                // the failing word's find-or-put included
    bool failed = false;             // a pool ran out or a B-tree path overflowed
    FindPutOutcome failure = FindPutOutcome::Found;
    uint32_t failedIndex = 0;  // the index of the word that failed
    uint32_t failedPool = 0;   // and its pool

    // As new, the room of newWords kept.
    void reset() {
        std::vector<uint32_t> room = std::move(newWords);
        room.clear();
        *this = BatchResult{};
        newWords = std::move(room);
    }
};

// Stores the batch's words in order, up to the first that fails, with
// other threads in the process: a bucket is read only once it holds a tree.
void storeBatch(TreeMethod method, WordArena& arena, const WordBatch& batch, WalkStack* stack,
                BatchResult& result);

// The same on the process's one thread, for the words of the batch's first `to` bytes (up to the start
// of an entry), whose buckets were asked for as they were tokenized; the
// words after them are already in the batch, and the memory of their roots
// is asked for ahead all the same.
void storeBatchFront(TreeMethod method, WordArena& arena, const WordBatch& batch, size_t to, WalkStack* stack,
                     BatchResult& result);

}  // namespace quorvander

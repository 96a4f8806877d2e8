#include "store/store_batch.h"

namespace quorvander {
namespace {

uint32_t entrySlot(const uint8_t* e) {
    uint32_t slot;
    std::memcpy(&slot, e + 4, 4);
    return slot;
}
const uint8_t* nextEntry(const uint8_t* e) { return e + 9 + e[8]; }
// With other threads in the process, a bucket is read only once the tree
// map says it holds a tree (see bucketRoot); a lone thread's first write
// after a read of the zero page flushes only its own TLB, and it reads the
// slot straight away.
template <bool otherThreads>
NodeRef entryRoot(const WordArena& arena, const uint8_t* e) {
    if constexpr (otherThreads) return bucketRoot(arena, e[9] - 'a', e[8], entrySlot(e));
    else return loadRef(arena.block, entrySlot(e));
}

// The memory of the buckets 64 words ahead (unless the tokenizer asked for
// them) and of the roots 32 words ahead.
constexpr int kBucketsAhead = 64;
constexpr int kRootsAhead = 32;
template <bool askBuckets, bool otherThreads>
struct Lookahead {
    const WordArena& arena;
    const uint8_t* end;
    const uint8_t* bucket;
    const uint8_t* root;

    Lookahead(const WordArena& a, const WordBatch& batch)
        : arena(a), end(batch.end()), bucket(batch.begin()), root(batch.begin()) {
        if constexpr (askBuckets)
            for (int k = 0; k < kBucketsAhead && bucket < end; ++k) nextBucket();
        for (int k = 0; k < kRootsAhead && root < end; ++k) nextRoot();
    }
    void nextBucket() {
        prefetchLine(arena.block + entrySlot(bucket));
        bucket = nextEntry(bucket);
    }
    void nextRoot() {
        NodeRef r = entryRoot<otherThreads>(arena, root);
        if (r != 0) prefetchLine(arena.block + r);
        root = nextEntry(root);
    }
    void step() {
        if constexpr (askBuckets)
            if (bucket < end) nextBucket();
        if (root < end) nextRoot();
    }
};

template <TreeMethod method, bool askBuckets, bool otherThreads>
void storeBatchWith(WordArena& arena, const WordBatch& batch, size_t to, WalkStack* stack,
                    BatchResult& result) {
    const uint8_t* block = arena.block;
    StoreTally& tally = result.tally;
    alignas(32) char word[32] = {};
    Lookahead<askBuckets, otherThreads> ahead(arena, batch);
    for (const uint8_t* e = batch.begin(), *last = batch.begin() + to; e < last; e = nextEntry(e)) {
        ahead.step();
        uint32_t slot = entrySlot(e);
        uint32_t length = e[8];
        // The root's keys are compared with the letters in the batch, which
        // has 32 readable bytes after every entry's length: the loads of a
        // copy whose end was just written would wait for the writes.
        NodeRef root = entryRoot<otherThreads>(arena, e);
        if (root != 0) {
            int attempts = attemptsAtRoot<method>(block, root, reinterpret_cast<const char*>(e + 9), length);
            if (attempts >= 0) {
                tally.attempts += unsigned(attempts);
                continue;
            }
        }
        std::memcpy(word, e + 9, 32);
        word[length] = '\0';
        FindPutOutcome outcome = findPutInBucket<method>(arena, tally, stack, slot, root, word, length);
        if (outcome == FindPutOutcome::Found) continue;
        uint32_t index;
        std::memcpy(&index, e, 4);
        if (outcome == FindPutOutcome::Stored) {
            result.newWords.push_back(index);
            continue;
        }
        result.failed = true;
        result.failure = outcome;
        result.failedIndex = index;
        result.failedPool = uint32_t(poolIndex(word[0] - 'a', length));
        return;
    }
}

}  // namespace

void storeBatch(TreeMethod method, WordArena& arena, const WordBatch& batch, WalkStack* stack,
                BatchResult& result) {
    withTreeMethod(method, [&](auto m) {
        storeBatchWith<decltype(m)::value, true, true>(arena, batch, batch.used, stack, result);
    });
}

void storeBatchFront(TreeMethod method, WordArena& arena, const WordBatch& batch, size_t to, WalkStack* stack,
                     BatchResult& result) {
    withTreeMethod(method, [&](auto m) {
        storeBatchWith<decltype(m)::value, false, false>(arena, batch, to, stack, result);
    });
}

}  // namespace quorvander

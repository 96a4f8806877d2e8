#include "store/store_batch.h"

namespace quorvander {
namespace {

uint32_t entrySlot(const uint8_t* e) {
    uint32_t slot;
    std::memcpy(&slot, e + 4, 4);
    return slot;
}
const uint8_t* nextEntry(const uint8_t* e) { return e + 9 + e[8]; }

// The memory of the buckets 64 words ahead and of the roots 16 to 32
// words ahead. The roots are asked for 16 at a time: their buckets are
// read side by side then, so that the misses among them overlap.
constexpr int kBucketsAhead = 64;
constexpr int kRootGroup = 16;
struct Lookahead {
    const uint8_t* block;
    const uint8_t* end;
    const uint8_t* bucket;
    const uint8_t* root;
    int untilRoots = kRootGroup;  // words stored before the next group of roots is asked for

    Lookahead(const uint8_t* b, const WordBatch& batch, const uint8_t* from)
        : block(b), end(batch.end()), bucket(from), root(from) {
        for (int k = 0; k < kBucketsAhead && bucket < end; ++k) nextBucket();
        for (int k = 0; k < 2 * kRootGroup && root < end; ++k) nextRoot();
    }
    void nextBucket() {
        prefetchLine(block + entrySlot(bucket));
        bucket = nextEntry(bucket);
    }
    void nextRoot() {
        NodeRef r = loadRef(block, entrySlot(root));
        if (r != 0) prefetchLine(block + r);
        root = nextEntry(root);
    }
    void step() {
        if (bucket < end) nextBucket();
        if (--untilRoots != 0) return;
        untilRoots = kRootGroup;
        for (int k = 0; k < kRootGroup && root < end; ++k) nextRoot();
    }
};

template <TreeMethod method>
void storeBatchWith(WordArena& arena, const WordBatch& batch, size_t from, size_t to, WalkStack* stack,
                    BatchResult& result) {
    const uint8_t* block = arena.block;
    StoreTally& tally = result.tally;
    alignas(32) char word[32] = {};
    Lookahead ahead(block, batch, batch.begin() + from);
    for (const uint8_t* e = batch.begin() + from, *last = batch.begin() + to; e < last; e = nextEntry(e)) {
        ahead.step();
        uint32_t slot = entrySlot(e);
        uint32_t length = e[8];
        std::memcpy(word, e + 9, 32);  // a batch has 32 readable bytes after every entry's length
        word[length] = '\0';
        NodeRef root = loadRef(block, slot);
        if (root != 0) {
            int attempts = attemptsAtRoot<method>(block, root, word, length);
            if (attempts >= 0) {
                tally.attempts += unsigned(attempts);
                continue;
            }
        }
        FindPutOutcome outcome = findPutInBucket<method>(arena, tally, stack, slot, word, length);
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
    storeBatchPart(method, arena, batch, 0, batch.used, stack, result);
}

void storeBatchPart(TreeMethod method, WordArena& arena, const WordBatch& batch, size_t from, size_t to,
                    WalkStack* stack, BatchResult& result) {
    withTreeMethod(method, [&](auto m) {
        storeBatchWith<decltype(m)::value>(arena, batch, from, to, stack, result);
    });
}

void prefetchBuckets(const uint8_t* block, const WordBatch& batch, size_t from) {
    for (const uint8_t* e = batch.begin() + from; e < batch.end(); e = nextEntry(e)) prefetchLine(block + entrySlot(e));
}

}  // namespace quorvander

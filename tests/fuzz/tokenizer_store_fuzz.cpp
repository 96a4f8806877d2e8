// Arbitrary bytes as one to four listed files, through the tokenizer into
// the word store of tree method X or Y. Checked against a plain model of
// the word rule and a std::set: the words handed on, the counters, the
// shape of every tree touched (search order, and for B-trees all leaves at
// one depth), the node count against the pool cursors, every word found
// again, and the flush walk of every tree giving exactly the stored words.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../support/word_model.h"
#include "fuzz_check.h"
#include "report/tree_walk.h"
#include "scan/tokenizer.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/hash.h"

namespace {

using namespace quorvander;

// ---- The model: the word rule of tests/support/word_model.h. ----

struct Model {
    std::vector<std::string> words;     // every occurrence, in order
    std::vector<uint64_t> linesAtWord;  // line feeds seen when each word ended
    model::WordModel rule;
};

void modelFile(const uint8_t* p, size_t n, Model& m) {
    for (size_t i = 0; i < n; ++i) {
        if (!m.rule.take(p[i])) continue;
        m.words.push_back(m.rule.word());
        m.linesAtWord.push_back(m.rule.lines());
    }
    m.rule.endFile();
}

// ---- One arena for the whole fuzzing session, put back after each input. ----

struct Bucket {
    int letter;
    uint32_t length;
    uint32_t slot;  // offset of the slot in the block
};

struct Store {
    WordArena arena;
    WordArena pristine;
    std::unique_ptr<WalkStack> stack = makeWalkStack();

    Store() {
        arenaComputeSizes(arena, 1023);
        FUZZ_CHECK(arenaAllocate(arena));
        pristine = arena;
    }

    Bucket bucketOf(const std::string& w) const {
        int letter = w[0] - 'a';
        uint32_t length = uint32_t(w.size());
        return {letter, length, bucketSlot(arena, letter, length, DovHash3plus(w.c_str()))};
    }

    // Clears the slots of the given words and every node carved since the start.
    void reset(const std::vector<std::string>& words) {
        for (const std::string& w : words) storeRef(arena.block, bucketOf(w).slot, 0);
        for (int p = 0; p < kPools; ++p)
            std::memset(arena.block + pristine.cursor[p], 0, arena.cursor[p] - pristine.cursor[p]);
        uint8_t* block = arena.block;
        arena = pristine;
        arena.block = block;
    }
};

Store& theStore() {
    static Store store;
    return store;
}

// ---- Feeding the tokenizer. ----

struct StoreSink {
    Store& store;
    RunCounters& counters;
    bool methodY;
    std::vector<std::string>& handed;
    FindPutOutcome outcome = FindPutOutcome::Stored;

    void progress(size_t) {}

    bool word(const char* letters, uint32_t length) {
        FUZZ_CHECK(length >= 1 && length <= 31 && letters[length] == '\0');
        for (uint32_t i = 0; i < length; ++i) FUZZ_CHECK(letters[i] >= 'a' && letters[i] <= 'z');
        handed.emplace_back(letters, length);
        outcome = methodY ? btreeFindPut(store.arena, counters, *store.stack, letters, length)
                          : bstFindPut(store.arena, counters, letters, length);
        FUZZ_CHECK(outcome != FindPutOutcome::PathOverflow);
        return outcome != FindPutOutcome::PoolExhausted;
    }
};

// ---- Tree checks. ----

std::string keyAt(const uint8_t* block, uint32_t at, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(block + at), length);
}

void checkKey(const Store& s, const Bucket& b, const std::string& key) {
    FUZZ_CHECK(key[0] - 'a' == b.letter);
    FUZZ_CHECK(s.bucketOf(key).slot == b.slot);
}

// In-order keys of a binary search tree; returns its node count.
uint32_t bstKeys(const Store& s, const Bucket& b, NodeRef n, std::vector<std::string>& keys) {
    if (n == 0) return 0;
    const uint8_t* block = s.arena.block;
    uint32_t count = bstKeys(s, b, loadRef(block, n + kBstLeft), keys);
    keys.push_back(keyAt(block, n + kBstKey, b.length));
    checkKey(s, b, keys.back());
    return count + 1 + bstKeys(s, b, loadRef(block, n + kBstRight), keys);
}

// In-order keys of a B-tree; every leaf must lie at `leafDepth` (set by the
// first leaf met). Returns its node count.
uint32_t btreeKeys(const Store& s, const Bucket& b, NodeRef n, uint32_t depth, uint32_t& leafDepth,
                   std::vector<std::string>& keys) {
    const uint8_t* block = s.arena.block;
    NodeRef left = loadRef(block, n + kBtLeft);
    NodeRef middle = loadRef(block, n + kBtMiddle);
    NodeRef right = loadRef(block, n + kBtRight);
    bool twoKeys = block[n + btreeKey2(b.length)] != 0;
    std::string key1 = keyAt(block, n + kBtKey1, b.length);
    checkKey(s, b, key1);
    if (left == 0) {
        FUZZ_CHECK(middle == 0 && (!twoKeys || right == 0));
        if (leafDepth == 0) leafDepth = depth;
        FUZZ_CHECK(depth == leafDepth);
        keys.push_back(key1);
        if (twoKeys) keys.push_back(keyAt(block, n + btreeKey2(b.length), b.length));
        if (twoKeys) checkKey(s, b, keys.back());
        return 1;
    }
    FUZZ_CHECK(middle != 0 && (!twoKeys || right != 0));
    uint32_t count = 1 + btreeKeys(s, b, left, depth + 1, leafDepth, keys);
    keys.push_back(key1);
    count += btreeKeys(s, b, middle, depth + 1, leafDepth, keys);
    if (twoKeys) {
        keys.push_back(keyAt(block, n + btreeKey2(b.length), b.length));
        checkKey(s, b, keys.back());
        count += btreeKeys(s, b, right, depth + 1, leafDepth, keys);
    }
    return count;
}

bool strictlyIncreasing(const std::vector<std::string>& keys) {
    for (size_t i = 1; i < keys.size(); ++i)
        if (!(keys[i - 1] < keys[i])) return false;
    return true;
}

// Checks every tree of the stored words and returns the words the flush
// walks give. In method Y the walk dismantles the trees.
std::multiset<std::string> checkTrees(Store& s, bool methodY, const std::set<std::string>& stored,
                                      RunCounters& counters) {
    std::map<uint32_t, Bucket> buckets;
    for (const std::string& w : stored) buckets.emplace(s.bucketOf(w).slot, s.bucketOf(w));

    std::vector<uint32_t> nodesPerPool(kPools, 0);
    std::set<std::string> inTrees;
    for (const auto& [slot, b] : buckets) {
        NodeRef root = loadRef(s.arena.block, slot);
        FUZZ_CHECK(root != 0);
        std::vector<std::string> keys;
        uint32_t leafDepth = 0;
        uint32_t nodes = methodY ? btreeKeys(s, b, root, 1, leafDepth, keys) : bstKeys(s, b, root, keys);
        FUZZ_CHECK(strictlyIncreasing(keys));
        nodesPerPool[poolIndex(b.letter, b.length)] += nodes;
        inTrees.insert(keys.begin(), keys.end());
    }
    FUZZ_CHECK(inTrees == stored);

    // Nodes are taken only for the trees: the cursors account for all of them.
    for (int p = 0; p < kPools; ++p) {
        uint32_t length = uint32_t(p % kMaxWordLength) + 1;
        uint32_t nodeBytes = methodY ? btreeNodeBytes(length) : bstNodeBytes(length);
        FUZZ_CHECK(s.arena.cursor[p] - s.pristine.cursor[p] == nodesPerPool[p] * nodeBytes);
    }

    // Every stored word is found again, and nothing changes by it.
    uint32_t distinct = counters.distinct;
    for (const std::string& w : stored) {
        FindPutOutcome o = methodY ? btreeFindPut(s.arena, counters, *s.stack, w.c_str(), uint32_t(w.size()))
                                   : bstFindPut(s.arena, counters, w.c_str(), uint32_t(w.size()));
        FUZZ_CHECK(o == FindPutOutcome::Found);
    }
    FUZZ_CHECK(counters.distinct == distinct);

    std::multiset<std::string> walked;
    for (const auto& entry : buckets) {
        uint32_t slot = entry.first;
        const Bucket& b = entry.second;  // a plain name: lambdas below capture it
        NodeRef root = loadRef(s.arena.block, slot);
        const uint8_t* block = s.arena.block;
        bool ok;
        if (methodY) {
            ok = walkBtree(s.arena.block, root, b.length, *s.stack, kBtreeWalkEntries,
                           [&](uint32_t key) { walked.insert(keyAt(block, key, b.length)); });
        } else {
            std::vector<std::string> order;
            TreeMeasure m;
            ok = walkBst(block, root, *s.stack, kBstWalkFrames, m, [&](NodeRef node, uint32_t) {
                order.push_back(keyAt(block, node + kBstKey, b.length));
            });
            FUZZ_CHECK(m.nodes == order.size());
            for (size_t i = 1; i < order.size(); ++i) FUZZ_CHECK(order[i - 1] > order[i]);
            walked.insert(order.begin(), order.end());
        }
        FUZZ_CHECK(ok);
    }
    return walked;
}

struct Files {
    bool methodY;
    size_t chunk;  // bytes per takeBytes call; 0: a whole file at once
    std::vector<std::pair<const uint8_t*, size_t>> parts;
};

// Input: a flags byte (bit 0: method Y; bits 1-2: number of files less
// one; bits 3-7: bytes per feed, 0 for whole files), one split byte per
// extra file, then the file bytes.
Files splitInput(const uint8_t* data, size_t size) {
    Files f{(data[0] & 1) != 0, size_t(data[0] >> 3), {}};
    size_t count = 1 + ((data[0] >> 1) & 3);
    size_t at = 1;
    f.parts = splitIntoFiles(data, size, at, count);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Files files = splitInput(data, size);
    Store& store = theStore();

    Model model;
    for (const auto& [p, n] : files.parts) modelFile(p, n, model);

    RunCounters counters;
    std::vector<std::string> handed;
    StoreSink sink{store, counters, files.methodY, handed};
    WordBuffer w;
    bool complete = true;
    for (const auto& [p, n] : files.parts) {
        w.length = 0;  // a run never continues into the next file
        size_t step = files.chunk == 0 ? n : files.chunk;
        for (size_t at = 0; at < n && complete; at += step)
            complete = takeBytes(w, counters, p + at, std::min(step, n - at), sink);
        if (!complete) break;
    }

    // The run ends at the word whose pool is exhausted; up to it, everything agrees.
    size_t k = handed.size();
    FUZZ_CHECK(counters.words == k);
    FUZZ_CHECK(k <= model.words.size());
    FUZZ_CHECK(std::equal(handed.begin(), handed.end(), model.words.begin()));
    std::set<std::string> stored(handed.begin(), handed.end());
    bool treesIntact = true;
    if (complete) {
        FUZZ_CHECK(k == model.words.size());
        FUZZ_CHECK(counters.lines == model.rule.lines());
        FUZZ_CHECK(counters.distinct == stored.size());
    } else {
        FUZZ_CHECK(counters.lines == model.linesAtWord[k - 1]);
        const std::string failing = handed.back();
        stored = std::set<std::string>(handed.begin(), handed.end() - 1);
        FUZZ_CHECK(stored.count(failing) == 0);
        // In method Y a pool that runs out in a split (the bucket already
        // holds a tree) has counted the word, and leaves that tree as the
        // split had got it; an empty bucket changes nothing.
        bool bucketHeld = false;
        for (const std::string& s : stored) bucketHeld |= store.bucketOf(s).slot == store.bucketOf(failing).slot;
        bool splitFailed = files.methodY && bucketHeld;
        FUZZ_CHECK(counters.distinct == stored.size() + (splitFailed ? 1 : 0));
        treesIntact = !splitFailed;
    }
    if (treesIntact) {
        std::multiset<std::string> walked = checkTrees(store, files.methodY, stored, counters);
        FUZZ_CHECK(walked == std::multiset<std::string>(stored.begin(), stored.end()));
    }
    store.reset(handed);
    return 0;
}

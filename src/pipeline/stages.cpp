// The tokenizer and store stages of a chunk, and the piece options.
#include "pipeline/chunk.h"

#include <algorithm>

namespace quorvander {

PieceOptions& pieceOptions() {
    static PieceOptions options;
    return options;
}

namespace {

struct BatchSink {
    const WordArena& arena;
    const WordBuffer& built;
    std::vector<WordBatch>& batches;
    const PoolGroups& groups;
    uint32_t index;  // chunk-wide index of the next word

    void progress(size_t) {}

    // `letters` has 32 bytes, zeros after the word.
    bool word(const char* letters, uint32_t length) {
        int letter = letters[0] - 'a';
        uint32_t slot = bucketSlot(arena, letter, length, built.hash);
        batches[groups.of[poolIndex(letter, length)]].add(index++, slot, letters, length);
        return true;
    }
};

// The one-thread scan's: the last words of a stretch wait for the next
// one, so that the roots of the words after them are being fetched while
// they are stored.
struct InlineSink {
    static constexpr size_t kStretch = 2048;  // bytes tokenized at a time: at most 1,025 words
    static constexpr uint32_t kKept = 32;
    const WordArena& arena;
    const WordBuffer* built;
    WordBatch& batch;
    uint32_t index = 0;         // chunk-wide index of the next word
    size_t dropped = 0;         // batch bytes stored and dropped from its front
    // Where the last words' entries start, the dropped bytes counted: word i's at i % kKept.
    size_t starts[kKept] = {};
    uint32_t slots[kStretch / 2 + 1] = {};  // of the stretch's words, for asking for their buckets at once
    uint32_t stretchWords = 0;

    void progress(size_t) {}

    bool word(const char* letters, uint32_t length) {
        uint32_t slot = bucketSlot(arena, letters[0] - 'a', length, built->hash);
        starts[index % kKept] = dropped + batch.used;
        slots[stretchWords++] = slot;
        batch.add(index, slot, letters, length);
        ++index;
        return true;
    }
    // Asked for all at once, the buckets' pages and lines arrive side by side.
    void prefetchStretchBuckets() {
        for (uint32_t k = 0; k < stretchWords; ++k) prefetchLine(arena.block + slots[k]);
        stretchWords = 0;
    }
};

}  // namespace

void tokenizeChunk(Chunk& c, const WordArena& arena, const PoolGroups& groups) {
    uint32_t index = 0;
    for (Segment& seg : c.segments) {
        seg.firstWord = index;
        if (seg.count == 0) continue;
        WordBuffer w;
        RunCounters counts;
        BatchSink sink{arena, w, c.batches, groups, index};
        takeBytes(w, counts, c.data + seg.begin, seg.count, sink);
        index = sink.index;
        seg.words = counts.words;
        seg.lines = counts.lines;
    }
}

void tokenizeAndStoreChunk(Chunk& c, TreeMethod method, WordArena& arena, WalkStack* stack) {
    constexpr size_t kStretch = InlineSink::kStretch;
    WordBatch& batch = c.batches[0];
    BatchResult& result = c.results[0];
    InlineSink sink{arena, nullptr, batch};
    // The words stored are dropped, so that the batch stays in the nearest cache.
    auto storeUpTo = [&](size_t end) {
        if (end <= sink.dropped) return;
        size_t n = end - sink.dropped;
        if (!result.failed) storeBatchFront(method, arena, batch, n, stack, result);
        batch.dropFront(n);
        sink.dropped = end;
    };
    for (Segment& seg : c.segments) {
        seg.firstWord = sink.index;
        WordBuffer w;
        RunCounters counts;
        sink.built = &w;
        for (size_t done = 0; done < seg.count; done += kStretch) {
            takeBytes(w, counts, c.data + seg.begin + done, std::min(kStretch, seg.count - done), sink);
            sink.prefetchStretchBuckets();
            if (sink.index >= InlineSink::kKept) storeUpTo(sink.starts[sink.index % InlineSink::kKept]);
        }
        seg.words = counts.words;
        seg.lines = counts.lines;
    }
    storeUpTo(sink.dropped + batch.used);
}

void storeGroup(Chunk& c, unsigned group, TreeMethod method, WordArena& arena, WalkStack* stack,
                bool& groupFailed) {
    BatchResult& result = c.results[group];
    if (!groupFailed) storeBatch(method, arena, c.batches[group], stack, result);
    if (groupFailed || result.failed) result.failed = groupFailed = true;
}

}  // namespace quorvander

// The tokenizer and store stages of a chunk, and the piece options.
#include "pipeline/chunk.h"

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

}  // namespace

void tokenizeChunk(Chunk& c, const WordArena& arena, const PoolGroups& groups) {
    uint32_t index = 0;
    for (Segment& seg : c.segments) {
        seg.firstWord = index;
        if (seg.count == 0) continue;
        WordBuffer w;
        RunCounters counts;
        BatchSink sink{arena, w, c.batches, groups, index};
        takeBytes(w, counts, c.data.get() + seg.begin, seg.count, sink);
        index = sink.index;
        seg.words = counts.words;
        seg.lines = counts.lines;
    }
}

void storeGroup(Chunk& c, unsigned group, TreeMethod method, WordArena& arena, WalkStack* stack,
                bool& groupFailed) {
    BatchResult& result = c.results[group];
    if (!groupFailed) storeBatch(method, arena, c.batches[group], stack, result);
    if (groupFailed || result.failed) result.failed = groupFailed = true;
}

}  // namespace quorvander

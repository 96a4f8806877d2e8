/*
 * Turns the hash forest into text lines, one pool at a time. flushPool finds the occupied buckets
 * through the pool's tree map, walks each tree and appends its words to a buffer;
 * writeUnsortedWords runs it over the pools in order and hands each buffer to the writer.
 * flushPool only adds to its totals and stats, so pools can also be flushed in separate parts and
 * summed with addFlushTotals.
 */
#include "port/builtins.h"
#include "report/flush.h"

#include <bit>
#include <cstring>

#include "report/tree_walk.h"

namespace quorvander {

FlushStatus flushPool(WordArena& arena, TreeMethod method, int p, WalkStack& stack,
                      std::vector<uint8_t>& lines, FlushTotals& totals, ForestStats& stats) {
    uint8_t* block = arena.block;
    int letter = p / kMaxWordLength;
    // With 31 lengths to a letter, pool 38 is letter 1 and length 8.
    uint32_t length = uint32_t(p % kMaxWordLength) + 1;
    uint32_t table = poolStart(arena, letter, length);
    auto line = [&](const uint8_t* word) {
        size_t at = lines.size();
        lines.resize(at + length + 2);
        std::memcpy(lines.data() + at, word, length);
        lines[at + length] = '\r';
        lines[at + length + 1] = '\n';
        totals.wordBytes += length;
    };
    if (poolUntouched(arena, p)) return FlushStatus::Done;
    // Only the buckets marked in the pool's tree map hold a tree, in slot order.
    const uint64_t* map = poolTreeMap(arena, p);
    uint16_t slots[kSlotsPerTable];
    uint32_t count = 0;
    // `bits &= bits - 1` clears the lowest set bit, so each turn yields the next slot: map[1] =
    // 0b101 gives slots 64 and 66.
    for (uint32_t w = 0; w < kTreeMapWords; ++w)
        for (uint64_t bits = map[w]; bits != 0; bits &= bits - 1)
            slots[count++] = uint16_t(w * 64 + uint32_t(std::countr_zero(bits)));
    // The roots lie all over the pool: each is asked for a few trees ahead.
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            NodeRef ahead = loadRef(block, table + 4 * slots[i + kAhead]);
            if (ahead != 0) prefetchLine(block + ahead);
        }
        uint32_t slot = slots[i];
        NodeRef root = loadRef(block, table + 4 * slot);
        if (root == 0) continue;
        // Counted before the walk, so a tree whose walk overflows is in the total, while
        // recordTree below sees only trees walked to their end.
        ++totals.trees;
        if (method == TreeMethod::X) {
            TreeMeasure m;
            bool ok = walkBst(block, root, stack, kBstWalkFrames, m,
                              [&](NodeRef node, uint32_t) { line(block + node + kBstKey); });
            if (!ok) return FlushStatus::BstOverflow;
            recordTree(stats, TreePosition{letter, length, slot}, m);
        } else {
            bool ok = walkBtree(block, root, length, stack, kBtreeWalkEntries,
                                [&](uint32_t key) { line(block + key); });
            if (!ok) return FlushStatus::BtreeOverflow;
        }
    }
    return FlushStatus::Done;
}

FlushStatus writeUnsortedWords(WordArena& arena, TreeMethod method, WalkStack& stack,
                               WordWriter& out, FlushTotals& totals, ForestStats& stats) {
    // The totals start afresh here, but `stats` is not reset and keeps what it held.
    totals = FlushTotals{};
    std::vector<uint8_t> lines;
    for (int p = 0; p < kPools; ++p) {
        lines.clear();
        FlushStatus status = flushPool(arena, method, p, stack, lines, totals, stats);
        // Written before the status is looked at, so the words found ahead of an overflow still
        // reach the output.
        out.bytes(lines.data(), lines.size());
        if (status != FlushStatus::Done) return status;
    }
    return FlushStatus::Done;
}

void addFlushTotals(FlushTotals& into, const FlushTotals& later) {
    into.trees += later.trees;
    into.wordBytes += later.wordBytes;
}

}  // namespace quorvander

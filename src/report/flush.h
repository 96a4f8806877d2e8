// The unsorted word list: every bucket in the order first letter, length,
// slot; every tree walked; every distinct word written with CR LF.
// The flush consumes a B-tree forest (TreeMethod Y): its walk clears each
// link it follows, so no tree of a pool it has flushed can be searched or
// walked again. A BST forest (X) is left as it was.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "report/forest_stats.h"
#include "report/word_writer.h"
#include "store/arena.h"
#include "store/tree_method.h"
#include "store/walk_stack.h"

namespace quorvander {

struct FlushTotals {
    uint32_t trees = 0;      // non-empty bucket slots
    uint32_t wordBytes = 0;  // letters written, line ends not counted
};

enum class FlushStatus { Done, BstOverflow, BtreeOverflow };

// Appends the words of every tree of one pool (0..805, in the order first
// letter, length) to `lines`, each with CR LF; in method X also measures
// each tree into `stats`. Stops at a walk that outgrows its stack, with the
// words written up to there.
FlushStatus flushPool(WordArena& arena, TreeMethod method, int pool, WalkStack& stack,
                      std::vector<uint8_t>& lines, FlushTotals& totals, ForestStats& stats);

// Writes the words of every pool to `out`, pool after pool.
FlushStatus writeUnsortedWords(WordArena& arena, TreeMethod method, WalkStack& stack,
                               WordWriter& out, FlushTotals& totals, ForestStats& stats);

// Totals of pools that come after those of `into`.
void addFlushTotals(FlushTotals& into, const FlushTotals& later);

}  // namespace quorvander

// The unsorted word list: every bucket in the order first letter, length,
// slot; every tree walked; every distinct word written with CR LF.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/run_config.h"
#include "report/forest_stats.h"
#include "report/word_writer.h"
#include "store/arena.h"
#include "store/walk_stack.h"

namespace quorvander {

struct FlushTotals {
    uint32_t trees = 0;      // non-empty bucket slots
    uint32_t wordBytes = 0;  // letters written, line ends not counted
};

enum class FlushStatus { Done, BstOverflow, BtreeOverflow };

// Writes the words of every tree to `out`; in method X also measures each
// tree into `stats`. Stops at a walk that outgrows its stack.
FlushStatus writeUnsortedWords(WordArena& arena, TreeMethod method, WalkStack& stack,
                               WordWriter& out, FlushTotals& totals, ForestStats& stats);

// The flush phase: creates the output file ("wb+"), writes the words and
// returns the file, still open. Ends the process when the file cannot be
// created or written, or a walk outgrows its stack.
FILE* flushUnsortedWords(FILE* console, WordArena& arena, TreeMethod method,
                         const char* outputPath, WalkStack& stack, FlushTotals& totals,
                         ForestStats& stats);

}  // namespace quorvander

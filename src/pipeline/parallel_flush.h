// The flush of the word forest on many threads: each pool is walked by one
// thread into a buffer of its own; the calling thread writes the buffers,
// and folds the pools' measures, in pool order. Like the flush on one
// thread, it consumes a B-tree forest.
#pragma once

#include "report/flush.h"

namespace quorvander {

// writeUnsortedWords on `threads` threads: the pools are walked side by
// side into buffers of their own and written, and their measures folded,
// in pool order. A walk that outgrows its stack leaves the same bytes in
// `out` as on one thread.
FlushStatus writeUnsortedWordsInParallel(WordArena& arena, TreeMethod method, WordWriter& out,
                                         FlushTotals& totals, ForestStats& stats,
                                         unsigned threads);

}  // namespace quorvander

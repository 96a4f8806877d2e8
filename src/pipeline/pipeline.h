// The scan on many threads, and the console flusher: the only code of the
// program that starts threads.
//
// Threads of a parallel scan and what each one owns:
//   reader      the file list stream, every listed file while it reads it,
//               and the chunk it is filling; it opens and reads the files in
//               list order, a bounded window of chunks ahead of the console.
//   tokenizers  one chunk at a time: its bytes in, its per-group word
//               batches and its segments' word and line counts out.
//   store       worker g owns the pools of group g (their bucket tables,
//               nodes and cursors in the arena) and a B-tree path stack of
//               its own; it takes group g's batch of every chunk in list
//               order, so each pool sees its words in the order of the
//               one-thread scan and every tree grows the same.
//   sequencer   the calling thread: the only one that writes to the console
//               and the only one that touches the ScanState; it takes the
//               chunks in list order once every group has stored them.
// What crosses between threads is a whole chunk, handed on under the
// pipeline's one mutex; no thread reads a chunk's part while another writes
// it. The arena's block is shared, but no byte of it is touched by two
// threads: a bucket table and its nodes belong to one pool, a pool to one
// group.
#pragma once
#include <cstdint>
#include <cstdio>

#include "report/flush.h"
#include "scan/scan.h"
#include "sort/sortphase.h"

namespace quorvander {

// The scan of scanFileList on `threads` threads (2 or more), with every
// console line, counter and tree the same as on one thread. A word-store
// failure is found again by scanning once more from the start on this
// thread, which reports its counters as of the failing word.
ScanOutcome scanFileListInParallel(FILE* list, uint64_t listSize, ScanState& state,
                                   unsigned threads);

// writeUnsortedWords on `threads` threads: the pools are walked side by
// side into buffers of their own and written, and their measures folded,
// in pool order. A walk that outgrows its stack leaves the same bytes in
// `out` as on one thread.
FlushStatus writeUnsortedWordsInParallel(WordArena& arena, TreeMethod method, WordWriter& out,
                                         FlushTotals& totals, ForestStats& stats,
                                         unsigned threads);

// Sorts the 26 letter groups of the sort methods B and D side by side on
// `threads` threads; the pass lines come in order, each once its group is
// sorted.
GroupRunner parallelGroupRunner(unsigned threads);

// Flushes a buffered console every tenth of a second from a thread of its
// own, so that a terminal sees the lines live without a write per line.
class ConsoleFlusher {
public:
    explicit ConsoleFlusher(FILE* console);
    ~ConsoleFlusher();
    ConsoleFlusher(const ConsoleFlusher&) = delete;
    ConsoleFlusher& operator=(const ConsoleFlusher&) = delete;

private:
    struct Shared;
    Shared* shared_;
};

}  // namespace quorvander

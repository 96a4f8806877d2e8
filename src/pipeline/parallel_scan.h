// The scan on many threads. Only src/pipeline starts threads: this scan,
// the parallel flush (parallel_flush.h), the group sorter (group_sorter.h)
// and the console flusher (console_flusher.h).
//
// Threads of a parallel scan and what each one owns:
//   prefetchers  open the listed files 64 at a time, a few batches ahead of
//                the reader, and read the small ones whole; each owns the
//                batch it fills. The file list itself is read before they
//                start.
//   reader       takes the batches in list order and cuts their bytes, and
//                those of the large files, which it reads itself, into
//                chunks, a bounded window of chunks ahead of the console; it
//                owns the chunk it is filling.
//   workers      tokenize a chunk (its bytes in, its per-group word batches
//                and its segments' word and line counts out), or store the
//                batches of one group for a run of chunks, whichever is
//                ready. A group's pools (their bucket tables, nodes and
//                cursors in the arena) belong to the one worker that holds
//                the group, which takes its batches in list order, so each
//                pool sees its words in the order of the one-thread scan and
//                every tree grows the same. Each worker has a B-tree path
//                stack of its own.
//   sequencer    the calling thread: the only one that writes to the
//                console and the only one that changes the ScanState's
//                counters, spinner and line counts; it takes the chunks in
//                list order once every group has stored them.
// What crosses between threads is a whole batch of files or a whole chunk,
// handed on under a mutex (one for the files, one for the chunks); no
// thread reads a part of either while another writes it. The arena's block
// is shared, but no byte of it is touched by two threads: a bucket table
// and its nodes belong to one pool, a pool to one group.
#pragma once

#include "scan/scan.h"

namespace quorvander {

// The scan of scanFileList on `threads` threads (2 or more), with every
// console line, counter and tree the same as on one thread. A word-store
// failure is found again by scanning once more from the start on this
// thread, which reports its counters as of the failing word.
ScanOutcome scanFileListInParallel(FileList& list, ScanState& state, unsigned threads);

}  // namespace quorvander

// The scan (scanFileList, declared in scan/scan.h). Only src/pipeline
// starts threads: this scan, the parallel flush (parallel_flush.h), the
// group sorter (group_sorter.h) and the console flusher
// (console_flusher.h). The stages of the scan live once (reading the list
// and the files in reader.h, tokenizing and storing a chunk in chunk.h,
// the console lines in sequencer.h); pipeline.cpp runs them on the
// pipeline's threads, or inline on the calling thread for a scan on one
// thread.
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

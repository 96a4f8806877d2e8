// The sort of the 26 letter groups on many threads: each group is sorted by
// one thread; the calling thread prints the pass lines in order.
#pragma once

#include "sort/sortphase.h"

namespace quorvander {

// Sorts the 26 letter groups of the sort methods B and D side by side on
// `threads` threads; the pass lines come in order, each once its group is
// sorted.
GroupRunner parallelGroupRunner(unsigned threads);

}  // namespace quorvander

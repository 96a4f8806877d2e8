// Memory the run is done with, given back on many threads: the system
// frees a block's written pages one by one, and on one thread that is a
// serial stretch between two phases of the run.
#pragma once
#include <cstddef>
#include <functional>

#include "sort/sortphase.h"

namespace quorvander {

// Calls release(k) once for every k below `count`, on at most `threads`
// threads, the calling thread one of them (all of them when no other
// thread starts). release must not throw.
void releaseInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& release);

// A thread frees about this many bytes of pages. Starting a thread costs
// the starting thread about what freeing 1 MiB of pages costs, so a few
// MiB each keep the starts a small part of the whole.
constexpr size_t kReleaseBytesPerThread = 6 << 20;

// How many threads give `bytes` of pages back: at least 1, at most `threads`.
unsigned releasersFor(size_t bytes, unsigned threads);

// Gives the written pages of the arena's pools back on at most `threads`
// threads, each a run of consecutive pools (a call to the system flushes
// the TLB of every core the process runs on, so the calls are few); the
// arena's free then has little left to do.
ArenaRelease parallelArenaRelease(unsigned threads);

}  // namespace quorvander

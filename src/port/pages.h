// Giving a block's written pages back to the system before the block
// itself is freed, and asking whether the system grants pages now.
#pragma once
#include <cstddef>

namespace quorvander {

// Gives back the whole pages inside bytes[0, size) of a block that is
// freed later and not read again before that. The bytes of the block's
// first and last partial pages are kept, so that the allocator's own
// bookkeeping beside the block stays. Where the system cannot do this
// cheaply (Windows), it does nothing and the block's free gives it all back.
void discardPages(void* bytes, size_t size);

// True when the system grants fresh pages of each of the `count` sizes (8
// at most) at once at this moment; they are given back before it returns.
// It asks the system itself, past the C library's allocator, which on some
// systems keeps address space of its own after a refusal (glibc: a heap of
// 64 MiB for its retry).
bool pagesGranted(const size_t* sizes, size_t count);

}  // namespace quorvander


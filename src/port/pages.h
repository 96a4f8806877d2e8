// Giving a block's written pages back to the system before the block
// itself is freed.
#pragma once
#include <cstddef>

namespace quorvander {

// Gives back the whole pages inside bytes[0, size) of a block that is
// freed later and not read again before that. The bytes of the block's
// first and last partial pages are kept, so that the allocator's own
// bookkeeping beside the block stays. Where the system cannot do this
// cheaply (Windows), it does nothing and the block's free gives it all back.
void discardPages(void* bytes, size_t size);

}  // namespace quorvander


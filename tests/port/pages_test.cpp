#include "port/pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorvander {
namespace {

// The bytes of the partial pages at either end of the range are kept:
// the allocator's bookkeeping may lie beside a block.
TEST(DiscardPages, KeepsTheBytesOfPartialPages) {
    const size_t size = 5 * 4096;
    std::vector<uint8_t> block(size + 8192, 0x77);
    uint8_t* range = block.data() + 100;
    const size_t length = size - 300;
    discardPages(range, length);
    const uintptr_t first = (uintptr_t(range) + 4095) & ~uintptr_t(4095);
    const uintptr_t last = (uintptr_t(range) + length) & ~uintptr_t(4095);
    for (size_t i = 0; i < block.size(); ++i) {
        uintptr_t at = uintptr_t(block.data() + i);
        if (at < first || at >= last) {
            ASSERT_EQ(block[i], 0x77) << i;
        }
    }
}

TEST(DiscardPages, ARangeWithinOnePageChangesNothing) {
    std::vector<uint8_t> block(3 * 4096, 0x33);
    discardPages(block.data() + 10, 4000);
    for (uint8_t b : block) ASSERT_EQ(b, 0x33);
}

}  // namespace
}  // namespace quorvander

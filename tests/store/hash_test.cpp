#include "store/hash.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quorvander {
namespace {

TEST(DovHash3plus, WorkedValues) {
    struct Case { const char* word; uint32_t hash; } cases[] = {
        {"a", 353}, {"z", 6778}, {"zz", 115}, {"abc", 88}, {"the", 6525},
        {"ab", 810}, {"ba", 809}, {"", 0}, {"bake", 3341}, {"bkgc", 3341}, {"bark", 6714}};
    for (const Case& c : cases) EXPECT_EQ(DovHash3plus(c.word), c.hash) << c.word;
}

TEST(DovHash3plus, ReadsBytesAsSigned) {
    // 0xff is -1: x = -1, s = -1, read unsigned as 4294967295, mod 251 = 16.
    EXPECT_EQ(DovHash3plus("\xff"), ((0xFFFFFFFFu << 8) | (0xFFFFFFFFu % 251)) & 0x1FFF);
}

TEST(DovHash3plus, NeverReachesTheUnusedSlots) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        std::string w(1 + rng() % 31, 'a');
        for (char& c : w) c = char('a' + rng() % 26);
        uint32_t h = DovHash3plus(w.c_str());
        ASSERT_LE(h, 8186u) << w;
        ASSERT_LE(h & 0xFF, 250u) << w;
    }
    EXPECT_EQ(DovHash3plus(std::string(31, 'z').c_str()) & 0xFF, (122u * 496) % 251);
}

}  // namespace
}  // namespace quorvander

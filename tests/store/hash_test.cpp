#include "store/hash.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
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

int signOf(int v) { return (v > 0) - (v < 0); }

// Four 4 KiB pages: the key goes into the first, which the second, a page
// that cannot be read, follows; the word goes into the third, so that it
// still has 32 readable bytes when it ends on its page's last byte, as
// compareKeyToPadded asks.
struct KeyAndWordPages {
    static constexpr size_t kPage = 4096;
    uint8_t* bytes = static_cast<uint8_t*>(
        mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    uint8_t* keyPage() { return bytes; }
    uint8_t* wordPage() { return bytes + 2 * kPage; }
    bool ready() { return bytes != MAP_FAILED && mprotect(bytes + kPage, kPage, PROT_NONE) == 0; }
    ~KeyAndWordPages() {
        if (bytes != MAP_FAILED) munmap(bytes, 4 * kPage);
    }
};

TEST(CompareKey, GivesTheSignOfMemcmpForAnyBytesAndPlaces) {
    using Compare = int (*)(const uint8_t*, const char*, uint32_t);
    const struct { const char* name; Compare compare; } functions[] = {
        {"compareKey", compareKey}, {"compareKeyToPadded", compareKeyToPadded}};
    // Key byte and word byte at the first difference; bytes are unsigned.
    const uint8_t differences[][2] = {{'q', 'r'}, {'r', 'q'}, {0x7F, 0x80}, {0x80, 0x7F}, {0x00, 0xFF}, {0xFF, 0x00}};
    KeyAndWordPages pages;
    ASSERT_TRUE(pages.ready());
    for (uint32_t length = 1; length <= 31; ++length) {
        // In the middle of a page, where the last 32-byte load fits, and ending on the page's last byte.
        const uint32_t keyPlaces[] = {48, 4096 - 32, 4096 - length};
        const uint32_t wordPlaces[] = {7, 4096 - 32, 4096 - length};
        for (uint32_t keyAt : keyPlaces) {
            for (uint32_t wordAt : wordPlaces) {
                uint8_t* key = pages.keyPage() + keyAt;
                char* word = reinterpret_cast<char*>(pages.wordPage() + wordAt);
                // What follows the key and the word differs, so a comparison that
                // looks past `length` bytes shows it.
                std::memset(pages.keyPage(), 0x00, 4096);
                std::memset(pages.wordPage(), 0xFF, 2 * 4096);
                for (uint32_t i = 0; i < length; ++i) key[i] = uint8_t(word[i] = char(i * 73 + 5));
                for (const auto& f : functions)
                    ASSERT_EQ(f.compare(key, word, length), 0) << f.name << ", length " << length
                                                               << ", key at " << keyAt << ", word at " << wordAt;
                for (uint32_t at = 0; at < length; ++at) {
                    for (const auto& d : differences) {
                        // The first difference alone, then with a later one of the other sign at the last byte.
                        for (bool later : {false, true}) {
                            if (later && at == length - 1) continue;
                            const uint8_t last = key[length - 1];
                            key[at] = d[0];
                            word[at] = char(d[1]);
                            if (later) {
                                key[length - 1] = d[0] < d[1] ? 0xFF : 0x00;
                                word[length - 1] = char(d[0] < d[1] ? 0x00 : 0xFF);
                            }
                            const int expected = signOf(std::memcmp(key, word, length));
                            for (const auto& f : functions)
                                ASSERT_EQ(signOf(f.compare(key, word, length)), expected)
                                    << f.name << ", length " << length << ", key at " << keyAt << ", word at "
                                    << wordAt << ", first difference at " << at << ": key " << int(d[0])
                                    << ", word " << int(d[1]) << (later ? ", other sign at the last byte" : "");
                            key[at] = uint8_t(word[at] = char(at * 73 + 5));
                            key[length - 1] = uint8_t(word[length - 1] = char(last));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvander

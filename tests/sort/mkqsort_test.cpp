/*
 * Checks three string sorts, and the partition, median and swap steps that go with them, against
 * std::sort and hand-worked orders. A WordArray holds the text and hands out an array of char
 * pointers; the code under test gets only those pointers to rearrange, and sortedCopy reads the
 * words back through them in their new order. The parameterized tests run once per wrapper; the
 * wrappers give the sorts one signature by fixing the start depth at 0 where a depth is asked for.
 */
#include "sort/mkqsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorvander {
namespace {

// Owns the words; `ptrs` is what the sorts rearrange.
struct WordArray {
    // The pointers are taken once `words` has its final size. Short strings may keep their
    // characters inside the string object, so growing `words` later, or copying a WordArray, would
    // leave `ptrs` aimed at the wrong storage.
    explicit WordArray(std::vector<std::string> w) : words(std::move(w)) {
        for (std::string& s : words) ptrs.push_back(s.data());
    }
    std::vector<std::string> sortedCopy() const {
        std::vector<std::string> out;
        for (char* p : ptrs) out.emplace_back(p);
        return out;
    }
    std::vector<std::string> words;
    std::vector<char*> ptrs;
};

// strcmp ranks bytes as unsigned and puts a prefix before its extensions, which is the order the
// sorts have to reproduce.
std::vector<std::string> expectedOrder(std::vector<std::string> w) {
    std::sort(w.begin(), w.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    return w;
}

// Redraws until n different words are found, so n must not exceed what the alphabet allows or the
// loop would not end. Three letters and lengths 1 to 8 give 3 + 9 + ... + 6561 = 9840 words.
std::vector<std::string> randomDistinctWords(std::mt19937& rng, int n, int alphabet) {
    std::vector<std::string> w;
    std::vector<std::string> seen;
    while (int(w.size()) < n) {
        std::string s(1 + rng() % 8, 'a');
        for (char& c : s) c = char('a' + rng() % alphabet);
        if (std::find(w.begin(), w.end(), s) == w.end()) w.push_back(s);
    }
    return w;
}

using Sort = void (*)(char**, int);
void viaMkqsort(char** a, int n) { mkqsort(a, n, 0); }
void viaMain(char** a, int n) { mkqsort_main(a, n); }
void viaInssort(char** a, int n) { inssort(a, n, 0); }

class EverySort : public ::testing::TestWithParam<Sort> {};

TEST_P(EverySort, MatchesStdSortOnRandomArraysOfEverySize) {
    std::mt19937 rng(2024);
    for (int n = 0; n <= 200; ++n) {
        // Every third size draws from a, b and c alone, so many words share prefixes and are told
        // apart only at deeper bytes.
        WordArray a(randomDistinctWords(rng, n, n % 3 == 0 ? 3 : 26));
        std::vector<std::string> want = expectedOrder(a.words);
        GetParam()(a.ptrs.data(), n);
        ASSERT_EQ(a.sortedCopy(), want) << "n = " << n;
    }
}

TEST_P(EverySort, SortsPrefixFamiliesSortedAndReversedInput) {
    std::vector<std::string> base = {"abcdefg", "abcdefgh", "abcdefgx", "a", "ab", "abc", "b", "abcdefghij"};
    // Words i and i + 26 share eight letters: abcdefga0 and abcdefga26 part only at the ninth
    // byte.
    for (int i = 0; i < 40; ++i) base.push_back("abcdefg" + std::string(1, char('a' + i % 26)) + std::to_string(i));
    std::vector<std::string> sorted = expectedOrder(base);
    std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
    for (const auto& input : {base, sorted, reversed}) {
        WordArray a(input);
        GetParam()(a.ptrs.data(), int(a.ptrs.size()));
        EXPECT_EQ(a.sortedCopy(), sorted);
    }
}

INSTANTIATE_TEST_SUITE_P(Sorts, EverySort, ::testing::Values(viaMkqsort, viaMain, viaInssort));

TEST(Mkqsort, ShortWordsFirst) {
    WordArray a({"b", "ab", "a", "abc"});
    mkqsort(a.ptrs.data(), 4, 0);
    EXPECT_EQ(a.sortedCopy(), (std::vector<std::string>{"a", "ab", "abc", "b"}));
}

TEST(Mkqsort, SortsFromTheGivenDepth) {
    // Bytes before the depth are not looked at.
    WordArray a({"zc", "ab", "ma"});
    // From byte 1 on the words read c, b and a, so ma comes first; a comparison of whole words
    // would put ab first.
    mkqsort(a.ptrs.data(), 3, 1);
    EXPECT_EQ(a.sortedCopy(), (std::vector<std::string>{"ma", "ab", "zc"}));
    WordArray b({"zc", "ab", "ma"});
    inssort(b.ptrs.data(), 3, 1);
    EXPECT_EQ(b.sortedCopy(), (std::vector<std::string>{"ma", "ab", "zc"}));
}

TEST(PartitionByByte, PutsEveryWordInTheRangeOfItsByte) {
    // One-letter words (their byte 1 is the terminator) first, then by the
    // second letter; every word kept, each range holding only its byte.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 50, 3000}) {
        WordArray a(randomDistinctWords(rng, n, 26));
        // Range b runs from bounds[b] up to but not including bounds[b + 1], hence 257 entries for
        // 256 byte values. The array starts uninitialised, so the partition has to fill it even
        // for n = 0.
        uint32_t bounds[257];
        partitionByByte(a.ptrs.data(), uint32_t(n), 1, bounds);
        ASSERT_EQ(bounds[0], 0u);
        ASSERT_EQ(bounds[256], uint32_t(n));
        for (int b = 0; b < 256; ++b)
            for (uint32_t i = bounds[b]; i < bounds[b + 1]; ++i)
                ASSERT_EQ(static_cast<unsigned char>(a.ptrs[i][1]), b) << a.ptrs[i];
        // Sorting both sides removes the order within the ranges and leaves the check that no word
        // was lost or doubled.
        EXPECT_EQ(expectedOrder(a.sortedCopy()), expectedOrder(a.words)) << "n = " << n;
    }
}

TEST(Med3func, TieRules) {
    WordArray a({"a", "a", "b", "b"});
    char** p = a.ptrs.data();
    // The result is a position in the pointer array, not a word, so it shows which of two equal
    // words was picked.
    EXPECT_EQ(med3func(p + 0, p + 1, p + 2, 0), p + 0);  // (a, a, b): the first
    EXPECT_EQ(med3func(p + 0, p + 2, p + 1, 0), p + 1);  // (a, b, a): the third
    EXPECT_EQ(med3func(p + 0, p + 2, p + 3, 0), p + 3);  // (a, b, b): the third
    WordArray c({"a", "b", "c"});
    char** q = c.ptrs.data();
    EXPECT_EQ(med3func(q + 0, q + 1, q + 2, 0), q + 1);
    EXPECT_EQ(med3func(q + 2, q + 1, q + 0, 0), q + 1);
    EXPECT_EQ(med3func(q + 1, q + 0, q + 2, 0), q + 1);
    EXPECT_EQ(med3func(q + 2, q + 0, q + 1, 0), q + 1);
}

TEST(Vecswap2, ExchangesInOrder) {
    WordArray a({"a", "b", "c", "d", "e"});
    // Slots 0 and 1 trade places with 3 and 4, pair by pair; slot 2 lies between the two runs and
    // stays.
    vecswap2(a.ptrs.data(), a.ptrs.data() + 3, 2);
    EXPECT_EQ(a.sortedCopy(), (std::vector<std::string>{"d", "e", "c", "a", "b"}));
}

}  // namespace
}  // namespace quorvander

/*
 * Exercises the path from a loaded word list to the sorted file: cutting the raw bytes into words,
 * choosing a sort method, sorting the pointers and writing the lines out. The loader terminates
 * words inside the caller's block and fills an array of pointers into it; the sorts reorder such
 * an array and the writer walks it. Console and file output go to temporary files, which
 * contentsOf reads back for an exact comparison.
 */
#include "sort/sortphase.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "../support/stream_text.h"

#include <cstdio>
#include <string>
#include <vector>

#include "sort/mkqsort.h"
#include "sort/wordlist_loader.h"

namespace quorvander {
namespace {

// Each pointer becomes a string that ends at its first zero byte, so the words must be terminated.
std::vector<std::string> asStrings(char** w, uint32_t n) { return std::vector<std::string>(w, w + n); }

TEST(SortMethodOf, TheFirstLetterChoosesAndEverythingElseIsD) {
    EXPECT_EQ(sortMethodOf('A'), SortMethod::A);
    EXPECT_EQ(sortMethodOf('a'), SortMethod::A);
    EXPECT_EQ(sortMethodOf('b'), SortMethod::B);
    EXPECT_EQ(sortMethodOf('C'), SortMethod::C);
    // Unknown letters, digits and even a zero byte are not rejected but fall back to D.
    for (char c : {'D', 'd', 'E', 'X', 'Y', '1', '\0'}) EXPECT_EQ(sortMethodOf(c), SortMethod::D) << c;
}

TEST(SortWords, EveryMethodGivesTheSameOrder) {
    // Grouped by first letter, as the unsorted flush writes them.
    const std::vector<std::string> unsorted = {"abc", "a", "ab", "bb", "b", "ba", "mu", "zoo", "z", "za"};
    std::vector<std::string> sorted = {"a", "ab", "abc", "b", "ba", "bb", "mu", "z", "za", "zoo"};
    for (SortMethod m : {SortMethod::A, SortMethod::B, SortMethod::C, SortMethod::D}) {
        // A fresh copy and fresh pointers for each method, so none of them starts from the order
        // an earlier one left behind.
        std::vector<std::string> store = unsorted;
        std::vector<char*> w;
        for (auto& s : store) w.push_back(s.data());
        FILE* console = std::tmpfile();
        sortWords(console, m, w.data(), uint32_t(w.size()));
        EXPECT_EQ(asStrings(w.data(), uint32_t(w.size())), sorted);
        std::fclose(console);
    }
}

TEST(X26sort, PrintsAllPassesAndSortsEachLetterGroup) {
    std::vector<std::string> store = {"ac", "ab", "zz", "za"};
    std::vector<char*> w;
    for (auto& s : store) w.push_back(s.data());
    FILE* console = std::tmpfile();
    // The inner sort is handed in as a callback. The four words form one group for a and one for
    // z, and each has to come out sorted in its own place.
    x26sort(console, w.data(), 4, [](char** a, int n) { inssort(a, n, 0); });
    EXPECT_EQ(asStrings(w.data(), 4), (std::vector<std::string>{"ab", "ac", "za", "zz"}));
    std::string text = contentsOf(console);
    std::string passes;
    // All 26 passes are announced, including those for the 24 letters without words. The number
    // has two digits, and the line ends in a carriage return so that the next pass overwrites it
    // on a console.
    for (int p = 1; p <= 26; ++p) passes += "Sort pass " + std::string(p < 10 ? "0" : "") + std::to_string(p) + "/26 ...\r";
    EXPECT_EQ(text, passes);
    std::fclose(console);
}

TEST(SortWords, Headings) {
    struct Case { SortMethod m; const char* heading; } cases[] = {
        {SortMethod::A, "Sorting(with 'InsertionSort') ..."},
        {SortMethod::C, "Sorting(with 'MultiKeyQuickSortSort' by J. Bentley and R. Sedgewick) ..."},
    };
    for (const Case& c : cases) {
        FILE* console = std::tmpfile();
        // With no words the pointer may be null, and the heading is the whole output: no pass
        // lines and no line end follow it.
        sortWords(console, c.m, nullptr, 0);
        EXPECT_EQ(contentsOf(console), c.heading);
        std::fclose(console);
    }
}

// `text` holds the raw file bytes and `lines` the words expected from them. The byte before an LF
// is given up for the terminator whether or not it is a CR, so "ab\ncd\n" yields a and c; a last
// line without LF loses its final byte in the same way. An empty line gives an empty word.
struct LoaderCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

TEST(WordlistLoader, TerminatesEveryLineInPlaceOnAnyContent) {
    const LoaderCase cases[] = {
        {"written by a run", "b\r\nab\r\na\r\n", {"b", "ab", "a"}},
        {"empty file", "", {}},
        {"last line without LF", "ab\r\ncd", {"ab", "c"}},
        {"LF alone", "ab\ncd\n", {"a", "c"}},
        {"leading LF and empty lines", "\n\nab\r\n\n", {"", "", "ab", ""}},
        {"zero bytes", std::string("a\0b\r\n\0\r\n", 8), {"a", ""}},
        {"one byte", "x", {""}},
        {"lines across 16-byte loads", "abcdefghijklmn\r\nopqrstuvwxyzabcdefg\r\n\nx\r\nlast",
         {"abcdefghijklmn", "opqrstuvwxyzabcdefg", "", "x", "las"}},
        {"LF first of a load", "abcdefghijklmnop\nq\r\n", {"abcdefghijklmno", "q"}},
        {"loads of empty lines", std::string(33, '\n'), std::vector<std::string>(33, "")},
    };
    for (const LoaderCase& c : cases) {
        std::vector<char> block(c.text.begin(), c.text.end());
        // Counting comes first because it sizes the pointer array, and because fillLines then
        // writes terminators into the same block.
        uint32_t n = countLines(block.data(), block.size());
        EXPECT_EQ(n, c.lines.size()) << c.name;
        // One slot more than the count, left null, so that a store past the end shows up in the
        // last check.
        std::vector<char*> words(n + 1, nullptr);
        uint32_t filled = fillLines(block.data(), block.size(), words.data(), n);
        ASSERT_EQ(filled, n) << c.name;
        for (uint32_t i = 0; i < n; ++i) {
            // The words have to point into the block itself, not at copies.
            ASSERT_GE(words[i], block.data()) << c.name;
            ASSERT_LT(words[i], block.data() + block.size()) << c.name;
            EXPECT_EQ(std::string(words[i]), c.lines[i]) << c.name << " line " << i;
        }
        EXPECT_EQ(words[n], nullptr) << "nothing stored past the count";
    }
}

TEST(WordlistLoader, NeverStoresMoreThanTheCapacity) {
    // The two texts are 9 and 27 bytes long, on either side of one 16-byte load. The result is the
    // number of pointers stored, 2, not the number of lines present. The loop variable is a copy
    // because the call writes into the text.
    for (std::string text : {"a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\n"}) {
        std::vector<char*> words(2);
        EXPECT_EQ(fillLines(text.data(), text.size(), words.data(), 2), 2u) << text.size() << " bytes";
    }
}

// A word as the reload leaves it: terminated, and readable kWordReadAhead bytes on.
std::string padded(const std::string& word) { return word + std::string(kWordReadAhead + 1, '\0'); }

#ifndef _WIN32
TEST(WriteSortedWords, AFullDeviceIsAFailure) {
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    std::string w = padded("word");
    char* words[] = {w.data()};
    // Opening this Linux device works and writing to it fails with ENOSPC. A stdio stream could
    // hold six bytes in its buffer unnoticed, so the error can be returned only if the bytes are
    // pushed out before the function ends.
    EXPECT_EQ(writeSortedWords(full, words, 1), ENOSPC);
    std::fclose(full);
}
#endif

TEST(WriteSortedWords, WritesCrLfLines) {
    FILE* f = std::tmpfile();
    // The longest word a list holds, and longer lines than that (a list
    // changed by hand) are written whole too.
    std::string a = padded("a"), b = padded("bc"), c = padded(std::string(31, 'z')),
                d = padded(std::string(32, 'y')), e = padded(std::string(40, 'x'));
    char* words[] = {a.data(), b.data(), c.data(), d.data(), e.data()};
    // Zero means success, where the full device above gives an errno value. Each line ends at the
    // word's terminator; the padding behind it is not written.
    EXPECT_EQ(writeSortedWords(f, words, 5), 0);
    EXPECT_EQ(contentsOf(f), "a\r\nbc\r\n" + std::string(31, 'z') + "\r\n" + std::string(32, 'y') + "\r\n" +
                                 std::string(40, 'x') + "\r\n");
    std::fclose(f);
}

}  // namespace
}  // namespace quorvander

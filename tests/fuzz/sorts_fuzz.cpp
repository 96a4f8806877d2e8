// Arbitrary sets of distinct words of 1 to 31 letters through every sort:
// mkqsort and inssort at depth 0 and at the depth of a shared prefix,
// x26sort with both run sorts, and the four sort methods. Each must give
// std::sort order and move only the pointers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sort/mkqsort.h"
#include "sort/sortphase.h"

namespace {

using namespace quorvander;

constexpr size_t kMostWords = 3000;  // keeps the quadratic insertion sort quick

FILE* nullConsole() {
#ifdef _WIN32
    static FILE* console = std::fopen("NUL", "w");
#else
    static FILE* console = std::fopen("/dev/null", "w");
#endif
    return console;
}

// Bytes to words: a byte of value 0 mod 27 separates, any other is a letter;
// runs are cut to `longest` letters, repeats dropped, first occurrence kept.
std::vector<std::string> wordsOf(const uint8_t* data, size_t size, size_t longest) {
    std::vector<std::string> words;
    std::set<std::string> seen;
    std::string run;
    auto finish = [&] {
        if (!run.empty() && words.size() < kMostWords && seen.insert(run).second) words.push_back(run);
        run.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        unsigned k = data[i] % 27;
        if (k == 0) finish();
        else if (run.size() < longest) run.push_back(char('a' + k - 1));
    }
    finish();
    return words;
}

bool byteOrder(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// Sorts a copy of the pointers with `sort` and checks the result.
template <class Sort>
void checkSort(const std::vector<char*>& input, Sort&& sort) {
    std::vector<char*> got = input;
    sort(got.data(), int(got.size()));
    std::vector<char*> want = input;
    std::sort(want.begin(), want.end(), byteOrder);
    FUZZ_CHECK(got == want);  // distinct words: the order, and so the pointers, are unique
}

// The order the unsorted flush gives: grouped by first letter a..z.
std::vector<char*> groupedByFirstLetter(const std::vector<char*>& words) {
    std::vector<char*> grouped = words;
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const char* a, const char* b) { return a[0] < b[0]; });
    return grouped;
}

}  // namespace

// Input: one byte whose low three bits give a shared prefix length (0..7)
// and whose next bits pick its letter, then the word bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int depth = data[0] & 7;
    std::string prefix(size_t(depth), char('a' + (data[0] >> 3) % 26));
    std::vector<std::string> words = wordsOf(data + 1, size - 1, 31 - size_t(depth));
    std::vector<std::string> texts;
    for (const std::string& w : words) texts.push_back(prefix + w);
    std::vector<char*> plain;
    for (std::string& t : texts) plain.push_back(t.data());
    std::vector<std::string> before = texts;

    checkSort(plain, [](char** w, int n) { mkqsort_main(w, n); });
    checkSort(plain, [](char** w, int n) { inssort(w, n, 0); });
    checkSort(plain, [&](char** w, int n) { mkqsort(w, n, depth); });
    checkSort(plain, [&](char** w, int n) { inssort(w, n, depth); });

    std::vector<char*> grouped = groupedByFirstLetter(plain);
    FILE* console = nullConsole();
    FUZZ_CHECK(console != nullptr);
    checkSort(grouped, [&](char** w, int n) {
        x26sort(console, w, uint32_t(n), [](char** v, int m) { mkqsort(v, m, 0); });
    });
    checkSort(grouped, [&](char** w, int n) {
        x26sort(console, w, uint32_t(n), [](char** v, int m) { inssort(v, m, 0); });
    });
    for (SortMethod method : {SortMethod::A, SortMethod::B, SortMethod::C, SortMethod::D})
        checkSort(grouped, [&](char** w, int n) { sortWords(console, method, w, uint32_t(n)); });

    FUZZ_CHECK(texts == before);  // the words themselves never change
    return 0;
}

#include "pipeline/group_sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace quorvander {
namespace {

// Distinct words in first-letter order, as the flush leaves them, unsorted
// within a letter; `large` letters get more words than a group may hold
// before it is cut by its second letter.
std::vector<std::string> unsortedList(const std::string& large) {
    std::mt19937 rng(11);
    std::vector<std::string> list;
    for (char first = 'a'; first <= 'z'; ++first) {
        size_t n = large.find(first) != std::string::npos ? 17000 : first % 3 == 0 ? 0 : 300;
        std::set<std::string> seen;
        while (seen.size() < n) {
            std::string w(1, first);
            for (size_t k = rng() % 9; k > 0; --k) w += char('a' + rng() % 26);
            if (seen.insert(w).second) list.push_back(w);
        }
    }
    return list;
}

// The words sorted and the pass lines, with `runner` or on the calling thread.
std::string sorted(SortMethod method, std::vector<std::string> list, const GroupRunner& runner) {
    std::vector<char*> words;
    for (std::string& w : list) words.push_back(w.data());
    FILE* console = std::tmpfile();
    sortWords(console, method, words.data(), uint32_t(words.size()), runner);
    std::string out(size_t(std::ftell(console)), '\0');
    std::rewind(console);
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), console), out.size());
    std::fclose(console);
    for (char* w : words) out += std::string(w) + "\n";
    return out;
}

TEST(ParallelGroupRunner, SortsAsTheCallingThreadDoes) {
    // Groups small and large (cut by their second letter), a list that is
    // one large group, and an empty one.
    std::vector<std::string> onlyS;
    for (const std::string& w : unsortedList("s"))
        if (w[0] == 's') onlyS.push_back(w);
    for (const auto& list : {unsortedList("s"), unsortedList("aqz"), unsortedList(""), onlyS,
                             std::vector<std::string>{}}) {
        const std::string want = sorted(SortMethod::D, list, {});
        for (unsigned threads : {2u, 3u, 8u})
            ASSERT_EQ(sorted(SortMethod::D, list, parallelGroupRunner(threads)), want)
                << list.size() << " words, " << threads << " threads";
    }
    // The insertion sort's pieces too.
    std::vector<std::string> list = unsortedList("s");
    EXPECT_EQ(sorted(SortMethod::B, list, parallelGroupRunner(4)), sorted(SortMethod::B, list, {}));
}

}  // namespace
}  // namespace quorvander

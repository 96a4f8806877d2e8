// The reference model of the soak check: the word list of a file list,
// written as plainly as possible and sharing no code with Quorvander (its
// word rule is the tests' model, tests/support/word_model.h).
//
//   model LIST OUT     writes the sorted word list (CR LF lines) to OUT and
//                      prints files, bytes, lines, words and distinct words
//
// The rules: the list's lines end with LF, CR is dropped, a line of 1 to
// 255 characters names a file and text after the last LF names none; a
// word is a run of 1 to 31 ASCII letters folded to lower case, ended by any
// other byte (a run at the very end of a file is no word), and a run of 32
// letters or more is no word at all.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "../../tests/support/word_model.h"

namespace {

struct Totals {
    uint64_t files = 0, bytes = 0, lines = 0, words = 0;
};

std::vector<std::string> listedPaths(const char* listPath) {
    std::vector<std::string> paths;
    FILE* f = std::fopen(listPath, "rb");
    if (f == nullptr) {
        std::perror(listPath);
        std::exit(1);
    }
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.size() <= 255) paths.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(char(c));
        }
    }
    std::fclose(f);
    return paths;
}

void scan(const std::string& path, std::unordered_set<std::string>& words, Totals& t) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ++t.files;
    std::vector<char> block(1 << 20);
    quorvander::model::WordModel rule;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), f)) > 0;) {
        t.bytes += n;
        for (size_t i = 0; i < n; ++i) {
            if (!rule.take(static_cast<unsigned char>(block[i]))) continue;
            ++t.words;
            words.insert(rule.word());
        }
    }
    t.lines += rule.lines();
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: model LIST OUT\n");
        return 2;
    }
    std::unordered_set<std::string> words;
    Totals t;
    for (const std::string& path : listedPaths(argv[1])) scan(path, words, t);

    std::vector<std::string> sorted(words.begin(), words.end());
    std::sort(sorted.begin(), sorted.end());  // std::string compares as unsigned bytes
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    for (const std::string& w : sorted) std::fprintf(out, "%s\r\n", w.c_str());
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("files=%" PRIu64 "\nbytes=%" PRIu64 "\nlines=%" PRIu64 "\nwords=%" PRIu64
                "\ndistinct=%zu\n", t.files, t.bytes, t.lines, t.words, sorted.size());
    return 0;
}

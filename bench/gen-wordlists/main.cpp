// gen-wordlists --shards N --bytes B [--seed S] [--jobs J] --out DIR: N word
// lists DIR/shard.I.txt of about B bytes each, as Quorvander writes them
// (1 to 31 letters a-z, CR LF, ascending byte order, no repeats), for the
// merge benchmark. Two words in five come from a vocabulary that all shards
// share, so that a word is in several shards, as in the shards of one
// corpus; the others are the shard's own. The same seed gives the same bytes.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "random.h"

namespace {

// Word lengths 1 to 31 weighted as the word arena shares its memory out.
constexpr uint64_t kLengthWeights[32] = {0,  1,  1,  1,  4,  11, 22, 37, 47, 53, 50,
                                         46, 38, 32, 25, 20, 18, 14, 10, 8,  7,  6,
                                         5,  4,  3,  3,  2,  2,  2,  2,  1,  1};
constexpr uint64_t kSharedWords = 20'000'000;

struct Options {
    unsigned shards = 0;
    uint64_t bytes = 0;
    uint64_t seed = 1;
    unsigned jobs = 8;
    std::string out;
};

std::string word(bench::Rng& rng, const bench::WeightedPick& lengths) {
    std::string w(lengths.pick(rng), 'a');
    for (char& c : w) c = char('a' + rng.below(26));
    return w;
}

void writeShard(const Options& o, unsigned shard, const bench::WeightedPick& lengths) {
    bench::Rng rng(o.seed * 1'000'003 + shard);
    std::vector<std::string> words;
    uint64_t bytes = 0;
    while (bytes < o.bytes) {
        if (rng.chance(400)) {
            bench::Rng shared(o.seed ^ (rng.below(kSharedWords) << 20));
            words.push_back(word(shared, lengths));
        } else {
            words.push_back(word(rng, lengths));
        }
        bytes += words.back().size() + 2;
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::string path = o.out + "/shard." + std::to_string(shard) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string line;
    for (const std::string& w : words) {
        line = w + "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--shards") o.shards = unsigned(std::strtoul(v, nullptr, 10));
        else if (k == "--bytes") o.bytes = std::strtoull(v, nullptr, 10);
        else if (k == "--seed") o.seed = std::strtoull(v, nullptr, 10);
        else if (k == "--jobs") o.jobs = std::max(1u, unsigned(std::strtoul(v, nullptr, 10)));
        else if (k == "--out") o.out = v;
    }
    if (o.shards == 0 || o.bytes == 0 || o.out.empty()) {
        std::fputs("usage: gen-wordlists --shards N --bytes B [--seed S] [--jobs J] --out DIR\n", stderr);
        std::exit(2);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    bench::WeightedPick lengths(std::vector<uint64_t>(std::begin(kLengthWeights), std::end(kLengthWeights)));
    std::atomic<unsigned> next{0};
    std::vector<std::thread> workers;
    for (unsigned j = 0; j < std::min(o.jobs, o.shards); ++j)
        workers.emplace_back([&] {
            for (unsigned s; (s = next++) < o.shards;) writeShard(o, s, lengths);
        });
    for (std::thread& t : workers) t.join();
    return 0;
}

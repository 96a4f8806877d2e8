// Deterministic randomness for the corpus generator: the same seed gives the
// same numbers on every machine, so integer arithmetic only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

class Rng {
public:
    explicit Rng(uint64_t seed) {
        for (uint64_t& w : s_) w = splitmix(seed);
    }

    uint64_t next() {
        uint64_t result = rotl(s_[1] * 5, 7) * 9;
        uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, n) (multiply-shift; the bias is far below anything a
    // corpus could show).
    uint64_t below(uint64_t n) { return uint64_t((unsigned __int128)next() * n >> 64); }
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + below(hi - lo + 1); }
    // True with probability perMille / 1000.
    bool chance(uint32_t perMille) { return below(1000) < perMille; }

private:
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static uint64_t splitmix(uint64_t& x) {
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t s_[4];
};

// Draws index i with probability weight[i] / sum in constant time (Vose's
// alias method, in integers).
class WeightedPick {
public:
    explicit WeightedPick(const std::vector<uint64_t>& weights);
    uint32_t pick(Rng& rng) const {
        uint32_t i = uint32_t(rng.below(prob_.size()));
        return rng.below(total_) < prob_[i] ? i : alias_[i];
    }
    size_t size() const { return prob_.size(); }

private:
    std::vector<uint64_t> prob_;  // out of total_
    std::vector<uint32_t> alias_;
    uint64_t total_ = 0;
};

// Zipf-like weights 2^40 / (rank + offset) for ranks 0 .. n-1.
std::vector<uint64_t> zipfWeights(size_t n, uint64_t offset);

}  // namespace bench

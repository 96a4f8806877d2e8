/*
 * Builds the tables for drawing indexes by weight in constant time, with weights such as those
 * zipfWeights makes.
 */
#include "random.h"

namespace bench {

WeightedPick::WeightedPick(const std::vector<uint64_t>& weights)
    : prob_(weights.size()), alias_(weights.size()) {
    const uint64_t n = weights.size();
    for (uint64_t w : weights) total_ += w;
    std::vector<uint64_t> scaled(n);
    std::vector<uint32_t> small, large;
    for (uint32_t i = 0; i < n; ++i) {
        // The weight is scaled by n so that an average slot equals total_. Weights {1, 3} give
        // total_ 4 and scaled {2, 6}; slot 0 keeps 2 of 4 and passes the rest to index 1, so index
        // 0 comes up in 1/2 * 2/4 = 1/4 of draws.
        scaled[i] = weights[i] * n;
        (scaled[i] < total_ ? small : large).push_back(i);
        alias_[i] = i;
    }
    while (!small.empty() && !large.empty()) {
        uint32_t s = small.back();
        small.pop_back();
        uint32_t l = large.back();
        prob_[s] = scaled[s];
        alias_[s] = l;
        scaled[l] -= total_ - scaled[s];
        if (scaled[l] < total_) {
            large.pop_back();
            small.push_back(l);
        }
    }
    for (uint32_t i : small) prob_[i] = total_;
    for (uint32_t i : large) prob_[i] = total_;
}

std::vector<uint64_t> zipfWeights(size_t n, uint64_t offset) {
    std::vector<uint64_t> w(n);
    for (size_t r = 0; r < n; ++r) w[r] = (uint64_t(1) << 40) / (r + offset);
    return w;
}

}  // namespace bench

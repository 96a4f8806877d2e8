#include "pipeline/parallel_release.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "pipeline/crew.h"
#include "port/pages.h"

namespace quorvander {

void releaseInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& release) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) release(k);
    };
    {
        Crew crew([] {});  // each thread ends when every k is taken
        const size_t sharing = std::min<size_t>(threads, count);  // the calling thread one of them
        const size_t helpers = sharing > 0 ? sharing - 1 : 0;
        for (size_t t = 0; t < helpers && crew.start(work, [] {}); ++t) {
        }
        work();
    }
}

unsigned releasersFor(size_t bytes, unsigned threads) {
    return unsigned(std::clamp<size_t>(bytes / kReleaseBytesPerThread, 1, std::max(threads, 1u)));
}

namespace {

// The pools' written bytes, [start, cursor) of each pool that holds nodes,
// cut into `parts` runs of consecutive pools of about equal bytes; each run
// is one range from its first pool's start to its last pool's cursor.
std::vector<std::pair<uint32_t, uint32_t>> writtenRanges(const WordArena& arena, unsigned threads) {
    uint64_t total = 0;
    for (int p = 0; p < kPools; ++p)
        if (!poolUntouched(arena, p)) total += arena.cursor[p] - poolStartOf(arena, p);
    const unsigned parts = releasersFor(total, threads);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    uint64_t done = 0;
    for (int p = 0; p < kPools; ++p) {
        if (poolUntouched(arena, p)) continue;
        if (ranges.empty() || done >= total * ranges.size() / parts) ranges.emplace_back(poolStartOf(arena, p), 0);
        ranges.back().second = arena.cursor[p];
        done += arena.cursor[p] - poolStartOf(arena, p);
    }
    return ranges;
}

}  // namespace

ArenaRelease parallelArenaRelease(unsigned threads) {
    return [threads](WordArena& arena) {
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        try {
            ranges = writtenRanges(arena, threads);
        } catch (const std::bad_alloc&) {
            return;  // the free gives the pages back
        }
        releaseInParallel(ranges.size(), threads, [&](size_t k) {
            discardPages(arena.block + ranges[k].first, ranges[k].second - ranges[k].first);
        });
    };
}

}  // namespace quorvander

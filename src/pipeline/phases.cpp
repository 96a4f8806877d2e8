// The flush and the sort on many threads.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "pipeline/crew.h"
#include "pipeline/group_sorter.h"
#include "pipeline/parallel_flush.h"

namespace quorvander {

namespace {

// The walk of one pool, made by a walker and written by the calling thread.
struct PoolWalk {
    std::vector<uint8_t> lines;
    FlushTotals totals;
    ForestStats stats;
    FlushStatus status = FlushStatus::Done;
    bool done = false;
    bool refused = false;  // its walker was refused memory: the calling thread walks it
};

struct FlushShared {
    std::vector<int> pools;  // those that hold a tree, in pool order
    std::vector<PoolWalk> walks;  // of pools[i]
    std::mutex mutex;
    std::condition_variable walked, written;
    int next = 0, writing = 0;
    int window;
    unsigned walkers = 0;  // running
    bool stopping = false;
};

// A walker walks the pools in turn, at most `window` ahead of the one
// being written (both count in `pools`). Refused memory, it leaves the pool it holds to the
// calling thread and ends.
void walkPools(FlushShared& sh, WordArena& arena, TreeMethod method) {
    const int last = int(sh.pools.size());
    int held = -1;
    try {
        auto stack = makeWalkStack();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(sh.mutex);
                sh.written.wait(lock, [&] { return sh.stopping || sh.next >= last || sh.next < sh.writing + sh.window; });
                if (sh.stopping || sh.next >= last) break;
                held = sh.next++;
            }
            PoolWalk& w = sh.walks[size_t(held)];
            w.status = flushPool(arena, method, sh.pools[size_t(held)], *stack, w.lines, w.totals, w.stats);
            {
                std::lock_guard<std::mutex> lock(sh.mutex);
                w.done = true;
            }
            held = -1;
            sh.walked.notify_one();  // only the writing thread waits for walks
        }
    } catch (...) {  // memory refused
        if (held >= 0) sh.walks[size_t(held)] = PoolWalk{};
    }
    {
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (held >= 0) {
            sh.walks[size_t(held)].refused = true;
            sh.walks[size_t(held)].done = true;
        }
        --sh.walkers;
    }
    sh.walked.notify_one();
}

}  // namespace

FlushStatus writeUnsortedWordsInParallel(WordArena& arena, TreeMethod method, WordWriter& out,
                                         FlushTotals& totals, ForestStats& stats,
                                         unsigned threads) {
    FlushShared sh;
    // A pool that carved no node writes nothing and measures nothing.
    for (int p = 0; p < kPools; ++p)
        if (!poolUntouched(arena, p)) sh.pools.push_back(p);
    sh.walks.resize(sh.pools.size());
    sh.window = int(4 * threads);
    // No more walkers than pools, and none for a single pool: it is walked
    // by this thread.
    const unsigned walkers = sh.pools.size() < 2 ? 0 : unsigned(std::min<size_t>(threads, sh.pools.size()));
    auto stop = [&sh] {
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            sh.stopping = true;
        }
        sh.written.notify_all();
    };
    Crew crew(stop);
    for (unsigned t = 0; t < walkers; ++t) {
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            ++sh.walkers;
        }
        // walkPools catches what it throws itself.
        if (!crew.start([&] { walkPools(sh, arena, method); }, [] {})) {
            std::lock_guard<std::mutex> lock(sh.mutex);
            --sh.walkers;
            break;
        }
    }

    totals = FlushTotals{};
    std::unique_ptr<WalkStack> stack;  // of this thread, for the pools that no walker walked
    FlushStatus status = FlushStatus::Done;
    for (int i = 0; i < int(sh.pools.size()) && status == FlushStatus::Done; ++i) {
        PoolWalk& w = sh.walks[size_t(i)];
        bool walked;
        {
            std::unique_lock<std::mutex> lock(sh.mutex);
            sh.walked.wait(lock, [&] { return w.done || sh.walkers == 0; });
            // With no walker left, a pool not done is one that none took.
            walked = w.done && !w.refused;
        }
        if (!walked) {
            if (stack == nullptr) stack = makeWalkStack();
            w = PoolWalk{};
            w.status = flushPool(arena, method, sh.pools[size_t(i)], *stack, w.lines, w.totals, w.stats);
        }
        out.bytes(w.lines.data(), w.lines.size());
        addFlushTotals(totals, w.totals);
        mergeForestStats(stats, w.stats);
        status = w.status;
        std::vector<uint8_t>().swap(w.lines);
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            sh.writing = i + 1;
            if (status != FlushStatus::Done) sh.stopping = true;
        }
        // One pool more may be walked now; a stop is for every walker.
        if (status == FlushStatus::Done) sh.written.notify_one();
        else sh.written.notify_all();
    }
    return status;
}


GroupRunner parallelGroupRunner(unsigned threads) {
    return [threads](FILE* console, char** words, const LetterGroups& groups, RunSort runSort) {
        std::mutex mutex;
        std::condition_variable sorted;
        bool done[26] = {};
        int next = 0;
        auto sortGroup = [&](int g) {
            if (groups.end[g] > groups.begin[g])
                runSort(words + groups.begin[g], int(groups.end[g] - groups.begin[g]));
        };
        // The sorts allocate nothing and throw nothing.
        auto worker = [&] {
            for (;;) {
                int g;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (next == 26) return;
                    g = next++;
                }
                sortGroup(g);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[g] = true;
                }
                sorted.notify_all();
            }
        };
        // No more workers than groups to sort, and none for a single group.
        unsigned groupsToSort = 0;
        for (int g = 0; g < 26; ++g) groupsToSort += groups.end[g] > groups.begin[g] ? 1 : 0;
        const unsigned workers = groupsToSort < 2 ? 0 : std::min(threads, groupsToSort);
        Crew crew([] {});  // the workers end when the groups are taken
        for (unsigned t = 0; t < workers && crew.start(worker, [] {}); ++t) {
        }
        for (int g = 0; g < 26; ++g) {
            showSortPass(console, g);
            if (crew.size() == 0) {
                sortGroup(g);  // no worker started: one after another, as on one thread
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex);
            sorted.wait(lock, [&] { return done[g]; });
        }
    };
}

}  // namespace quorvander

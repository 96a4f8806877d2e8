// The flush and the sort on many threads.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/pipeline.h"

namespace quorvander {

namespace {

// The walk of one pool, made by a worker and written by the calling thread.
struct PoolWalk {
    std::vector<uint8_t> lines;
    FlushTotals totals;
    ForestStats stats;
    FlushStatus status = FlushStatus::Done;
    bool done = false;
};

}  // namespace

FlushStatus writeUnsortedWordsInParallel(WordArena& arena, TreeMethod method, WordWriter& out,
                                         FlushTotals& totals, ForestStats& stats,
                                         unsigned threads) {
    // At most `window` pools are walked ahead of the one being written.
    const int window = int(4 * threads);
    std::vector<PoolWalk> walks(kPools);
    std::mutex mutex;
    std::condition_variable walked, written;
    int next = 0, writing = 0;
    bool stopping = false;
    auto worker = [&] {
        auto stack = makeWalkStack();
        for (;;) {
            int p;
            {
                std::unique_lock<std::mutex> lock(mutex);
                written.wait(lock, [&] { return stopping || next >= kPools || next < writing + window; });
                if (stopping || next >= kPools) return;
                p = next++;
            }
            PoolWalk& w = walks[size_t(p)];
            w.status = flushPool(arena, method, p, *stack, w.lines, w.totals, w.stats);
            {
                std::lock_guard<std::mutex> lock(mutex);
                w.done = true;
            }
            walked.notify_one();  // only the writing thread waits for walks
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) workers.emplace_back(worker);

    totals = FlushTotals{};
    FlushStatus status = FlushStatus::Done;
    for (int p = 0; p < kPools && status == FlushStatus::Done; ++p) {
        PoolWalk& w = walks[size_t(p)];
        {
            std::unique_lock<std::mutex> lock(mutex);
            walked.wait(lock, [&] { return w.done; });
        }
        out.bytes(w.lines.data(), w.lines.size());
        addFlushTotals(totals, w.totals);
        mergeForestStats(stats, w.stats);
        status = w.status;
        std::vector<uint8_t>().swap(w.lines);
        {
            std::lock_guard<std::mutex> lock(mutex);
            writing = p + 1;
            if (status != FlushStatus::Done) stopping = true;
        }
        // One pool more may be walked now; a stop is for every worker.
        if (status == FlushStatus::Done) written.notify_one();
        else written.notify_all();
    }
    for (std::thread& t : workers) t.join();
    return status;
}


GroupRunner parallelGroupRunner(unsigned threads) {
    return [threads](FILE* console, char** words, const LetterGroups& groups, RunSort runSort) {
        std::mutex mutex;
        std::condition_variable sorted;
        bool done[26] = {};
        int next = 0;
        auto worker = [&] {
            for (;;) {
                int g;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (next == 26) return;
                    g = next++;
                }
                if (groups.end[g] > groups.begin[g])
                    runSort(words + groups.begin[g], int(groups.end[g] - groups.begin[g]));
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    done[g] = true;
                }
                sorted.notify_all();
            }
        };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::min(threads, 26u); ++t) workers.emplace_back(worker);
        for (int g = 0; g < 26; ++g) {
            showSortPass(console, g);
            std::unique_lock<std::mutex> lock(mutex);
            sorted.wait(lock, [&] { return done[g]; });
        }
        for (std::thread& t : workers) t.join();
    };
}

}  // namespace quorvander

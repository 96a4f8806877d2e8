// The flush and the sort on many threads.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "pipeline/chunk.h"
#include "pipeline/crew.h"
#include "pipeline/group_sorter.h"
#include "pipeline/parallel_flush.h"
#include "sort/mkqsort.h"

namespace quorvander {

namespace {

// A run of consecutive pools that hold words, walked by one walker into
// one buffer and written by the calling thread; it ends once it holds
// pieceOptions().flushRunNodeBytes of nodes.
struct PoolRun {
    int first = 0, end = 0;  // FlushShared::pools[first, end)
    uint64_t nodeBytes = 0;
    std::vector<uint8_t> lines;
    FlushTotals totals;
    ForestStats stats;
    FlushStatus status = FlushStatus::Done;
    bool done = false;
    bool refused = false;  // its walker was refused memory: the calling thread walks it

    // Walks the run's pools in order, up to one whose walk outgrows its stack.
    void walk(WordArena& arena, TreeMethod method, const std::vector<int>& pools, WalkStack& stack) {
        lines.reserve(nodeBytes);  // a word's node takes more bytes than its line
        for (int i = first; i < end && status == FlushStatus::Done; ++i)
            status = flushPool(arena, method, pools[size_t(i)], stack, lines, totals, stats);
    }
};

struct FlushShared {
    std::vector<int> pools;  // those that hold a tree, in pool order
    std::vector<PoolRun> runs;
    std::mutex mutex;
    std::condition_variable walked, written;
    int next = 0, writing = 0;  // runs
    int window;
    unsigned walkers = 0;  // running
    bool stopping = false;
};

constexpr size_t kRunsPerWalker = 3;

uint64_t poolNodeBytes(const WordArena& arena, int p) { return arena.cursor[p] - poolStartOf(arena, p) - kBucketTableBytes; }

// The pools that hold a tree, cut into runs.
void cutRuns(const WordArena& arena, FlushShared& sh) {
    const uint64_t runBytes = pieceOptions().flushRunNodeBytes;
    for (int p = 0; p < kPools; ++p)
        if (!poolUntouched(arena, p)) sh.pools.push_back(p);
    for (int i = 0; i < int(sh.pools.size()); ++i) {
        if (sh.runs.empty() || sh.runs.back().nodeBytes >= runBytes) {
            sh.runs.emplace_back();
            sh.runs.back().first = i;
        }
        sh.runs.back().end = i + 1;
        sh.runs.back().nodeBytes += poolNodeBytes(arena, sh.pools[size_t(i)]);
    }
}

// A walker walks the runs in turn, at most `window` ahead of the one being
// written. Refused memory, it leaves the run it holds to the calling
// thread and ends.
void walkRuns(FlushShared& sh, WordArena& arena, TreeMethod method) {
    const int last = int(sh.runs.size());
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
            sh.runs[size_t(held)].walk(arena, method, sh.pools, *stack);
            {
                std::lock_guard<std::mutex> lock(sh.mutex);
                sh.runs[size_t(held)].done = true;
            }
            held = -1;
            sh.walked.notify_one();  // only the writing thread waits for walks
        }
    } catch (...) {  // memory refused
        if (held >= 0) sh.runs[size_t(held)].lines = {};
    }
    {
        std::lock_guard<std::mutex> lock(sh.mutex);
        if (held >= 0) {
            sh.runs[size_t(held)].refused = true;
            sh.runs[size_t(held)].done = true;
        }
        --sh.walkers;
    }
    sh.walked.notify_one();
}

// Starts up to `walkers` walkers; they are counted in sh.walkers.
void startWalkers(Crew& crew, FlushShared& sh, WordArena& arena, TreeMethod method, unsigned walkers) {
    for (unsigned t = 0; t < walkers; ++t) {
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            ++sh.walkers;
        }
        // walkRuns catches what it throws itself.
        if (!crew.start([&sh, &arena, method] { walkRuns(sh, arena, method); }, [] {})) {
            std::lock_guard<std::mutex> lock(sh.mutex);
            --sh.walkers;
            return;
        }
    }
}

}  // namespace

FlushStatus writeUnsortedWordsInParallel(WordArena& arena, TreeMethod method, WordWriter& out,
                                         FlushTotals& totals, ForestStats& stats,
                                         unsigned threads) {
    FlushShared sh;
    cutRuns(arena, sh);
    sh.window = int(4 * threads);
    // A walker for every few runs, and none for a single run: it is walked
    // by this thread. Each walker's start costs this thread, which writes
    // the runs, more than a walker takes to walk a run.
    const size_t runs = sh.runs.size();
    const unsigned walkers =
        runs < 2 ? 0 : unsigned(std::min<size_t>(threads, (runs + kRunsPerWalker - 1) / kRunsPerWalker));
    auto stop = [&sh] {
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            sh.stopping = true;
        }
        sh.written.notify_all();
    };
    Crew crew(stop);
    startWalkers(crew, sh, arena, method, walkers);

    totals = FlushTotals{};
    std::unique_ptr<WalkStack> stack;  // of this thread, for the runs that no walker walked
    FlushStatus status = FlushStatus::Done;
    for (int i = 0; i < int(sh.runs.size()) && status == FlushStatus::Done; ++i) {
        PoolRun& run = sh.runs[size_t(i)];
        bool walked;
        {
            std::unique_lock<std::mutex> lock(sh.mutex);
            sh.walked.wait(lock, [&] { return run.done || sh.walkers == 0; });
            // With no walker left, a run not done is one that none took.
            walked = run.done && !run.refused;
        }
        if (!walked) {
            if (stack == nullptr) stack = makeWalkStack();
            run.lines = {};
            run.totals = FlushTotals{};
            run.stats = ForestStats{};
            run.status = FlushStatus::Done;
            run.walk(arena, method, sh.pools, *stack);
        }
        out.bytes(run.lines.data(), run.lines.size());
        addFlushTotals(totals, run.totals);
        mergeForestStats(stats, run.stats);
        status = run.status;
        std::vector<uint8_t>().swap(run.lines);
        {
            std::lock_guard<std::mutex> lock(sh.mutex);
            sh.writing = i + 1;
            if (status != FlushStatus::Done) sh.stopping = true;
        }
        // One run more may be walked now; a stop is for every walker.
        if (status == FlushStatus::Done) sh.written.notify_one();
        else sh.written.notify_all();
    }
    return status;
}


namespace {

// A group of more words than this is cut by its second letter first, and
// the pieces are sorted side by side: the largest letter group would
// otherwise be the last thread's alone.
constexpr uint32_t kCutGroupAbove = 16384;

// One piece of the sort: a group to cut (or, when small, to sort whole),
// or a piece of a cut group to sort.
struct SortTask {
    int group;
    uint32_t begin, end;
    bool cut;
};

// The tasks are taken in the order they were queued. Their room is taken
// before any worker starts, so that the workers allocate nothing.
struct GroupSort {
    GroupSort(char** w, RunSort r) : words(w), runSort(r) {}
    char** words;
    RunSort runSort;
    std::mutex mutex;
    std::condition_variable sorted, queued;
    std::vector<SortTask> tasks;
    size_t nextTask = 0;
    uint32_t piecesLeft[26] = {};
    bool done[26] = {};
    int groupsLeft = 26;

    // Under the lock: the pieces of group g once it is cut, or g itself.
    void queuePieces(int g, const uint32_t* bounds, uint32_t begin) {
        for (int b = 0; b < 256; ++b)
            if (bounds[b + 1] > bounds[b]) {
                tasks.push_back({g, begin + bounds[b], begin + bounds[b + 1], false});
                ++piecesLeft[g];
            }
    }
    void run(const SortTask& t) {
        if (t.cut) {
            uint32_t bounds[257];
            partitionByByte(words + t.begin, t.end - t.begin, 1, bounds);
            std::lock_guard<std::mutex> lock(mutex);
            queuePieces(t.group, bounds, t.begin);
            queued.notify_all();
            return;
        }
        runSort(words + t.begin, int(t.end - t.begin));
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (--piecesLeft[t.group] != 0) return;
            done[t.group] = true;
            --groupsLeft;
        }
        sorted.notify_all();
        queued.notify_all();
    }
    // The sorts and the cuts allocate nothing and throw nothing.
    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            queued.wait(lock, [&] { return nextTask < tasks.size() || groupsLeft == 0; });
            if (nextTask == tasks.size()) return;
            SortTask t = tasks[nextTask++];
            lock.unlock();
            run(t);
            lock.lock();
        }
    }
};

}  // namespace

GroupRunner parallelGroupRunner(unsigned threads) {
    return [threads](FILE* console, char** words, const LetterGroups& groups, RunSort runSort) {
        GroupSort gs(words, runSort);
        size_t pieces = 0;  // at most
        for (int g = 0; g < 26; ++g) {
            uint32_t n = groups.end[g] - groups.begin[g];
            pieces += n == 0 ? 0 : n > kCutGroupAbove ? 256 : 1;
        }
        gs.tasks.reserve(26 + pieces);  // the cuts, and every piece
        for (int g = 0; g < 26; ++g) {
            uint32_t n = groups.end[g] - groups.begin[g];
            if (n == 0) {
                gs.done[g] = true;
                --gs.groupsLeft;
                continue;
            }
            bool cut = n > kCutGroupAbove;
            gs.piecesLeft[g] = cut ? 0 : 1;
            gs.tasks.push_back({g, groups.begin[g], groups.end[g], cut});
        }
        // No more workers than pieces, and none for a single piece.
        const unsigned workers = pieces < 2 ? 0 : unsigned(std::min<size_t>(threads, pieces));
        Crew crew([] {});  // the workers end when every group is sorted
        for (unsigned t = 0; t < workers && crew.start([&gs] { gs.work(); }, [] {}); ++t) {
        }
        if (crew.size() == 0) gs.work();  // no worker started: this thread sorts them all
        for (int g = 0; g < 26; ++g) {
            showSortPass(console, g);
            std::unique_lock<std::mutex> lock(gs.mutex);
            gs.sorted.wait(lock, [&] { return gs.done[g]; });
        }
    };
}

}  // namespace quorvander

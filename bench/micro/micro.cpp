// Microbenchmarks of the scan's and the sort's hot pieces, on text from the
// benchmark corpus generator (seed 1): the tokenizer, the bucket hash, both
// find-or-put operations, the unsorted flush and multikey quicksort against
// std::sort with strcmp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "report/flush.h"
#include "report/forest_stats.h"
#include "report/word_writer.h"
#include "store/run_counters.h"
#include "scan/tokenizer.h"
#include "sort/mkqsort.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/hash.h"
#include "store/walk_stack.h"

namespace {

using namespace quorvander;

constexpr uint32_t kMemoryKB = 10000;  // what bench/compare runs with
constexpr uint64_t kTextBytes = 32ull << 20;

// Each shape's text is made on the first call and then kept, so the returned reference stays good
// for the whole process. An empty string marks a text not yet made. The shape serves as the index
// into two slots, so its value must be 0 or 1.
const std::string& text(bench::Shape shape) {
    static std::string cache[2];
    std::string& t = cache[int(shape)];
    if (t.empty()) {
        bench::CorpusRequest request;
        request.shape = shape;
        request.bytes = kTextBytes;
        bench::Lexicon lexicon = bench::makeLexicon(request);
        // Every shape other than Prose gets source text.
        const bench::Text kind = shape == bench::Shape::Prose ? bench::Text::Prose : bench::Text::Source;
        t = bench::makeText(lexicon, bench::PlannedFile{"micro", kTextBytes, 12345, false, kind});
    }
    return t;
}

// The words of a text as the tokenizer hands them on: 32-byte cells holding
// the letters and a zero byte.
struct WordStream {
    // Parallel vectors: lengths[i] belongs to words[i], so both must grow together.
    std::vector<std::array<char, 32>> words;
    std::vector<uint8_t> lengths;
};

// The sink that takeBytes hands words to. It copies length + 1 bytes to take the zero byte along,
// so a word may have at most 31 letters to fit its cell. The cell starts zeroed, which makes the
// bytes behind the word zero too, and equal words equal cells.
struct Collect {
    WordStream& out;
    void progress(size_t) {}
    bool word(const char* letters, uint32_t length) {
        std::array<char, 32> cell{};
        std::memcpy(cell.data(), letters, length + 1);
        out.words.push_back(cell);
        out.lengths.push_back(uint8_t(length));
        return true;
    }
};

// The tokenizer runs over the whole text in one call, and its output is kept per shape. Benchmarks
// call this before their timing loop, so neither making the text nor splitting it into words is
// measured.
const WordStream& words(bench::Shape shape) {
    static WordStream cache[2];
    WordStream& s = cache[int(shape)];
    if (s.words.empty()) {
        const std::string& t = text(shape);
        WordBuffer w;
        RunCounters c;
        Collect sink{s};
        takeBytes(w, c, reinterpret_cast<const uint8_t*>(t.data()), t.size(), sink);
    }
    return s;
}

// Has the same two methods as Collect but stores nothing, so the tokenizer is timed without the
// cost of copying words. The sum of lengths gives the calls a result that DoNotOptimize can keep
// alive.
struct Discard {
    uint64_t n = 0;
    void progress(size_t) {}
    bool word(const char*, uint32_t length) {
        n += length;
        return true;
    }
};

void BM_Tokenizer(benchmark::State& state, bench::Shape shape) {
    const std::string& t = text(shape);
    for (auto _ : state) {
        WordBuffer w;
        RunCounters c;
        Discard sink;
        takeBytes(w, c, reinterpret_cast<const uint8_t*>(t.data()), t.size(), sink);
        benchmark::DoNotOptimize(sink.n);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * t.size()));
}

// Summing the hashes makes each of them count towards a used result; otherwise the compiler could
// drop the calls. The sum may wrap, since its value is not looked at.
void BM_DovHash3plus(benchmark::State& state, bench::Shape shape) {
    const WordStream& s = words(shape);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& w : s.words) sum += DovHash3plus(w.data());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * s.words.size()));
}

// A zero-filled arena of the size bench/compare uses, kept for the process.
struct Store {
    WordArena arena;
    std::unique_ptr<WalkStack> stack = makeWalkStack();
    RunCounters counters;

    // The sizes must be computed before the block is allocated. A refusal aborts, as there would
    // be nothing to measure. The unique_ptr member also keeps a Store from being copied, so the
    // arena is freed once.
    Store() {
        arenaComputeSizes(arena, kMemoryKB);
        if (!arenaAllocate(arena)) std::abort();
    }
    ~Store() { arenaFree(arena); }

    // Stores the stream in text order, repeats included. A full pool aborts the program, because a
    // run that stopped early would report a time for less work than the items it claims.
    template <class FindPut>
    void fill(const WordStream& s, FindPut findPut) {
        for (size_t i = 0; i < s.words.size(); ++i)
            if (findPut(*this, s.words[i].data(), s.lengths[i]) == FindPutOutcome::PoolExhausted) std::abort();
    }
};

// These two adapters give both tree methods one signature, so that either can be the Put argument
// of the templates below. Only the B-tree needs the walk stack.
FindPutOutcome bstPut(Store& st, const char* w, uint32_t n) { return bstFindPut(st.arena, st.counters, w, n); }
FindPutOutcome btreePut(Store& st, const char* w, uint32_t n) {
    return btreeFindPut(st.arena, st.counters, *st.stack, w, n);
}

// Every iteration stores the whole stream into a new arena, as a run does:
// the first occurrence of each word is stored, the others are found.
template <FindPutOutcome (*Put)(Store&, const char*, uint32_t)>
void findPutRuns(benchmark::State& state, bench::Shape shape) {
    const WordStream& s = words(shape);
    for (auto _ : state) {
        // Allocating the arena is kept out of the measured time, and so is freeing it, which is
        // why the store is reset by hand below and not left to the end of the scope.
        state.PauseTiming();
        auto st = std::make_unique<Store>();
        state.ResumeTiming();
        st->fill(s, Put);
        benchmark::DoNotOptimize(st->counters.attempts);
        state.PauseTiming();
        st.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * s.words.size()));
}

// The stream once more into an arena that holds all of its words already:
// every word is found, the common case of a long run.
template <FindPutOutcome (*Put)(Store&, const char*, uint32_t)>
void findRuns(benchmark::State& state, bench::Shape shape) {
    const WordStream& s = words(shape);
    auto st = std::make_unique<Store>();
    // This untimed fill puts every word in, so the timed ones only find. The arena is shared by
    // all iterations, and the counters keep adding up across them.
    st->fill(s, Put);
    for (auto _ : state) {
        st->fill(s, Put);
        benchmark::DoNotOptimize(st->counters.attempts);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * s.words.size()));
}

// Put is a template argument, not a run-time pointer, so the compiler knows the callee and can
// inline it into the loop.
void BM_bstFindPut(benchmark::State& state, bench::Shape shape) { findPutRuns<bstPut>(state, shape); }
void BM_btreeFindPut(benchmark::State& state, bench::Shape shape) { findPutRuns<btreePut>(state, shape); }
void BM_bstFind(benchmark::State& state, bench::Shape shape) { findRuns<bstPut>(state, shape); }
void BM_btreeFind(benchmark::State& state, bench::Shape shape) { findRuns<btreePut>(state, shape); }

// The flush of the whole forest into /dev/null (items: the 6,602,752 buckets).
void BM_Flush(benchmark::State& state, bench::Shape shape, TreeMethod method) {
    const WordStream& s = words(shape);
    FILE* null = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        state.PauseTiming();
        // A B-tree flush dismantles its trees, so every iteration stores anew.
        auto st = std::make_unique<Store>();
        // The trees must be built by the same method that writeUnsortedWords is told below, since
        // it walks them accordingly.
        if (method == TreeMethod::X) st->fill(s, bstPut);
        else st->fill(s, btreePut);
        state.ResumeTiming();
        // The writer's construction and its finish() both lie in the timed part, so they count as
        // part of the flush.
        WordWriter out(null);
        FlushTotals totals;
        ForestStats stats;
        writeUnsortedWords(st->arena, method, *st->stack, out, totals, stats);
        out.finish();
        benchmark::DoNotOptimize(totals.wordBytes);
        state.PauseTiming();
        st.reset();
        state.ResumeTiming();
    }
    std::fclose(null);
    // The item count is the number of buckets, not of words, so the rate can be compared between
    // texts with different vocabularies.
    state.SetItemsProcessed(int64_t(state.iterations() * kBuckets));
}

// The unsorted word list as the sort phase loads it: words in flush order.
struct Flushed {
    // The entries of words point into text, so text must be complete before the first pointer is
    // taken and must not change size afterwards.
    std::vector<char> text;
    std::vector<char*> words;
};

// Runs a real store and flush once per shape, into memory, to get the words in the order the sort
// would meet them. The Store is local and is freed on return; the result holds its own copy of the
// text.
const Flushed& flushed(bench::Shape shape) {
    static Flushed cache[2];
    Flushed& f = cache[int(shape)];
    if (f.words.empty()) {
        Store st;
        st.fill(words(shape), bstPut);
        char* buffer = nullptr;
        size_t size = 0;
        FILE* mem = open_memstream(&buffer, &size);
        WordWriter out(mem);
        FlushTotals totals;
        ForestStats stats;
        writeUnsortedWords(st.arena, TreeMethod::X, *st.stack, out, totals, stats);
        out.finish();
        // With open_memstream, buffer and size are dependable only after a flush or close, so the
        // stream is closed before they are read. The buffer then belongs to the caller, who must
        // free it.
        std::fclose(mem);
        f.text.assign(buffer, buffer + size);
        std::free(buffer);
        char* p = f.text.data();
        char* end = p + f.text.size();
        while (p < end) {
            char* lf = static_cast<char*>(std::memchr(p, '\n', size_t(end - p)));
            // Overwrites the CR with a zero byte, which turns the line into a C string in place:
            // "the\r\n" becomes "the\0\n", and the next word starts behind the LF. This needs
            // every line, the last one included, to end with CR LF.
            lf[-1] = '\0';
            f.words.push_back(p);
            p = lf + 1;
        }
    }
    return f;
}

// Each iteration sorts a fresh copy of the pointers, because a second sort of the same array would
// meet sorted input. The letters stay where they are. The copy is timed here and in
// BM_StdSortStrcmp alike, so the two remain comparable.
void BM_Mkqsort(benchmark::State& state, bench::Shape shape) {
    const Flushed& f = flushed(shape);
    std::vector<char*> a;
    for (auto _ : state) {
        a = f.words;
        mkqsort(a.data(), int(a.size()), 0);
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * f.words.size()));
}

// The baseline for BM_Mkqsort, on the same pointers in the same starting order. strcmp can be used
// because flushed() ended each word with a zero byte.
void BM_StdSortStrcmp(benchmark::State& state, bench::Shape shape) {
    const Flushed& f = flushed(shape);
    std::vector<char*> a;
    for (auto _ : state) {
        a = f.words;
        std::sort(a.begin(), a.end(), [](const char* x, const char* y) { return std::strcmp(x, y) < 0; });
        benchmark::DoNotOptimize(a.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * f.words.size()));
}

using bench::Shape;

// The second argument becomes the suffix of the benchmark's name, as in BM_Tokenizer/small, which
// a filter can select. Whichever benchmark first needs a shape pays for preparing its data,
// outside the timed loop.
BENCHMARK_CAPTURE(BM_Tokenizer, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tokenizer, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DovHash3plus, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DovHash3plus, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_bstFindPut, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_bstFindPut, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_btreeFindPut, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_btreeFindPut, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_bstFind, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_bstFind, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_btreeFind, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_btreeFind, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Flush, X_prose, Shape::Prose, TreeMethod::X)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Flush, Y_prose, Shape::Prose, TreeMethod::Y)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mkqsort, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSortStrcmp, prose, Shape::Prose)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mkqsort, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdSortStrcmp, small, Shape::SmallFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

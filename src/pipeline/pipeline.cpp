#include "pipeline/parallel_scan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "pipeline/crew.h"
#include "pipeline/parallel_release.h"
#include "pipeline/reader.h"
#include "pipeline/sequencer.h"
#include "port/pages.h"
#include "port/processors.h"

namespace quorvander {
namespace {

// The reader, the sequencer and the prefetchers run beside the workers: a
// quarter of the cores is left to them, as a worker that waits for a core
// only slows the others down (many small files on 15 cores: 0.59 s with
// 12 workers, 0.92 s with 15).
unsigned workersFor(unsigned threads) {
    const unsigned cores = availableProcessors();
    return std::max(1u, std::min(threads, cores - cores / 4));
}

// The chunks of the window ahead of the console.
unsigned windowFor(unsigned workers) {
    return pieceOptions().windowChunks != 0 ? pieceOptions().windowChunks : std::min(4 * workers, 256u);
}

constexpr uint64_t kChunksPerTurn = 8;  // at most, of one group's batches stored at a turn

// The stages on the pipeline's threads: prefetchers, the reader, the
// workers (tokenizers and store groups) and, on the calling thread, the
// sequencer. See parallel_scan.h for what each one owns.
class ThreadedScan final : ReaderLinks {
public:
    ThreadedScan(ScanState& s, const ListedPaths& paths, unsigned threads)
        : s_(s), paths_(paths), workers_(workersFor(threads)), groups_(std::min(2 * threads, unsigned(kPools))),
          sequencer_(s, paths, groups_.count) {
        const unsigned window = windowFor(workers_);
        const size_t bytes = chunkBytes(pieceOptions().pieceBytes);
        window_.reset(new uint8_t[window * bytes]);
        chunks_.reserve(window);
        for (unsigned k = 0; k < window; ++k)
            chunks_.emplace_back(window_.get() + k * bytes, pieceOptions().pieceBytes, groups_.count);
        storeNext_.assign(groups_.count, 0);
        groupBusy_.assign(groups_.count, 0);
        groupFailed_.assign(groups_.count, 0);
    }

    // The written pages of the window and the files read ahead are given
    // back side by side, in few large pieces: a call to the system flushes
    // the TLB of every core the process runs on.
    ~ThreadedScan() {
        // The slots handed on, and the one the reader was filling.
        const uint64_t slots = std::min<uint64_t>(readNext_ + 1, chunks_.size());
        const size_t written = size_t(slots) * chunkBytes(chunks_[0].capacity);
        const unsigned parts = releasersFor(written, workers_);
        const size_t part = (written + parts - 1) / parts;
        releaseInParallel(parts + batches_.size(), parts, [&](size_t k) {
            if (k >= parts) batches_[k - parts].bytes.reset();
            else if (k * part < written) discardPages(window_.get() + k * part, std::min(part, written - k * part));
        });
    }

    // False when too few threads started: nothing was read or shown.
    bool run(ScanOutcome& outcome);

private:
    Chunk& slot(uint64_t seq) { return chunks_[seq % chunks_.size()]; }
    bool startCrew(Crew& crew, unsigned prefetchers);
    void stop(bool noMemory);

    void prefetch();
    FileBatch* fetched(size_t b) override;
    void doneWith(size_t b) override;
    Chunk* firstChunk() override;
    Chunk* handOn(Chunk* chunk, bool last) override;

    void work();
    bool takeTask(uint64_t& chunk, uint64_t& chunks, int& group);
    bool allStored() const;
    void storeRun(uint64_t seq, uint64_t chunks, unsigned group, WalkStack* stack);

    bool wantsWorker() const;
    void sequence(Crew& crew, ScanOutcome& outcome);

    ScanState& s_;
    const ListedPaths& paths_;
    unsigned workers_;
    PoolGroups groups_;  // more groups than workers, so that no group's chain of chunks holds up the rest
    Sequencer sequencer_;
    std::unique_ptr<uint8_t[]> window_;  // the room of every chunk
    std::vector<Chunk> chunks_;

    // The prefetchers and the reader, under a mutex of their own.
    std::vector<FileBatch> batches_;  // a ring: batch b in batches_[b % size]
    size_t batchesTaken_ = 0, batchesRead_ = 0;
    std::mutex fetchMutex_;
    std::condition_variable prefetcherWakes_, fetchedWakes_;

    std::mutex mutex_;
    std::condition_variable readerWakes_, workerWakes_, sequencerWakes_;
    uint64_t readNext_ = 0;             // chunks handed on by the reader
    uint64_t tokenizeNext_ = 0;         // chunks taken by tokenizers
    std::vector<uint64_t> storeNext_;   // per group: the chunk it stores next
    std::vector<uint8_t> groupBusy_;    // a worker is storing one of the group's batches
    std::vector<uint8_t> groupFailed_;  // touched only by the worker that holds the group
    uint64_t showNext_ = 0;             // chunks done with by the sequencer
    unsigned workersStarted_ = 1;       // or refused: the first with the crew, the rest as chunks wait
    uint64_t lastChunk_ = UINT64_MAX;
    bool stopping_ = false;
    bool noMemory_ = false;  // a thread was refused memory: the scan ends with NoMemory
};

// ---- reader links ----

Chunk* ThreadedScan::firstChunk() {
    std::unique_lock<std::mutex> lock(mutex_);
    readerWakes_.wait(lock, [&] { return stopping_ || readNext_ - showNext_ < chunks_.size(); });
    if (stopping_) return nullptr;
    Chunk* c = &slot(readNext_);
    lock.unlock();
    c->clear();
    return c;
}

Chunk* ThreadedScan::handOn(Chunk* chunk, bool last) {
    chunk->last = last;
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (last) lastChunk_ = readNext_;
        ++readNext_;
        wanted = wantsWorker();
    }
    workerWakes_.notify_one();
    if (wanted) sequencerWakes_.notify_one();  // it starts the workers
    return last ? nullptr : firstChunk();
}

FileBatch* ThreadedScan::fetched(size_t b) {
    FileBatch& batch = batches_[b % batches_.size()];
    std::unique_lock<std::mutex> lock(fetchMutex_);
    fetchedWakes_.wait(lock, [&] { return stopping_ || batch.ready; });
    return stopping_ ? nullptr : &batch;
}

void ThreadedScan::doneWith(size_t b) {
    {
        std::lock_guard<std::mutex> lock(fetchMutex_);
        batches_[b % batches_.size()].ready = false;
        ++batchesRead_;
    }
    prefetcherWakes_.notify_one();
}

// Prefetchers open the listed files, a batch at a time and a bounded
// number of batches ahead of the reader, and read the small ones whole.
void ThreadedScan::prefetch() {
    const size_t files = paths_.lines.size();
    for (;;) {
        size_t b;
        {
            std::unique_lock<std::mutex> lock(fetchMutex_);
            prefetcherWakes_.wait(lock, [&] {
                return stopping_ || batchesTaken_ * kFilesPerBatch >= files ||
                       batchesTaken_ < batchesRead_ + batches_.size();
            });
            if (stopping_ || batchesTaken_ * kFilesPerBatch >= files) return;
            b = batchesTaken_++;
        }
        FileBatch& batch = batches_[b % batches_.size()];
        fetchBatch(paths_, s_.output, b, batch);
        {
            std::lock_guard<std::mutex> lock(fetchMutex_);
            batch.ready = true;
        }
        fetchedWakes_.notify_all();
    }
}

// ---- workers ----

// Under the lock: the oldest chunk that a free group can store next, or
// else the next chunk to tokenize. False when there is nothing to do now.
bool ThreadedScan::takeTask(uint64_t& chunk, uint64_t& chunks, int& group) {
    group = -1;
    uint64_t oldest = UINT64_MAX;
    for (unsigned g = 0; g < groups_.count; ++g) {
        uint64_t next = storeNext_[g];
        if (!groupBusy_[g] && next < readNext_ && next < oldest && slot(next).tokenized) {
            oldest = next;
            group = int(g);
        }
    }
    if (group >= 0) {
        // The group's run of tokenized chunks is taken at once: one turn of
        // the lock for many small batches.
        chunk = oldest;
        chunks = 1;
        while (chunks < kChunksPerTurn && chunk + chunks < readNext_ && slot(chunk + chunks).tokenized)
            ++chunks;
        groupBusy_[unsigned(group)] = 1;
        return true;
    }
    if (tokenizeNext_ < readNext_) {
        chunk = tokenizeNext_++;
        chunks = 1;
        return true;
    }
    return false;
}

bool ThreadedScan::allStored() const {
    return tokenizeNext_ > lastChunk_ &&
           std::all_of(storeNext_.begin(), storeNext_.end(), [&](uint64_t n) { return n > lastChunk_; });
}

// Outside the lock: the group's batches of a run of chunks; only this
// worker touches the group's failure now.
void ThreadedScan::storeRun(uint64_t seq, uint64_t chunks, unsigned group, WalkStack* stack) {
    for (uint64_t k = 0; k < chunks; ++k) {
        bool failed = groupFailed_[group] != 0;
        storeGroup(slot(seq + k), group, s_.treeMethod, s_.arena, stack, failed);
        groupFailed_[group] = failed;
    }
}

// Workers tokenize chunks and store the groups' batches, whichever is
// ready; a group is stored by one worker at a time, chunk after chunk.
void ThreadedScan::work() {
    std::unique_ptr<WalkStack> stack;  // the B-tree insertion path
    if (s_.treeMethod == TreeMethod::Y) stack = makeWalkStack();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        uint64_t seq = 0, chunks = 0;
        int group = -1;
        bool took = false;
        while (!stopping_ && !(took = takeTask(seq, chunks, group)) && !allStored()) workerWakes_.wait(lock);
        if (!took) return;
        lock.unlock();
        if (group < 0) {
            Chunk& c = slot(seq);
            tokenizeChunk(c, s_.arena, groups_);
            lock.lock();
            c.tokenized = true;
            c.groupsLeft = groups_.count;
            workerWakes_.notify_all();
            continue;
        }
        storeRun(seq, chunks, unsigned(group), stack.get());
        lock.lock();
        groupBusy_[unsigned(group)] = 0;
        storeNext_[unsigned(group)] += chunks;
        bool shown = false;
        for (uint64_t k = 0; k < chunks; ++k) shown |= --slot(seq + k).groupsLeft == 0;
        if (shown) sequencerWakes_.notify_one();
        workerWakes_.notify_one();
    }
}

// ---- sequencer, on the calling thread ----

// Under the lock: more chunks wait than there are workers, and not all have started.
bool ThreadedScan::wantsWorker() const {
    return workersStarted_ < workers_ && readNext_ - showNext_ > workersStarted_;
}

// The sequencer also starts the workers, one more each time more chunks
// wait than there are workers: a small list starts few threads.
void ThreadedScan::sequence(Crew& crew, ScanOutcome& outcome) {
    for (;;) {
        Chunk* c;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            sequencerWakes_.wait(lock, [&] {
                return noMemory_ || wantsWorker() ||
                       (showNext_ < readNext_ && slot(showNext_).tokenized && slot(showNext_).groupsLeft == 0);
            });
            if (!noMemory_ && wantsWorker()) {
                ++workersStarted_;
                lock.unlock();
                crew.start([this] { work(); }, [this] { stop(true); });
                continue;
            }
            if (noMemory_) {
                outcome = ScanOutcome{ScanStop::NoMemory, {}};
                return;
            }
            c = &slot(showNext_);
        }
        if (sequencer_.show(*c, outcome) != Sequencer::Shown::Going || c->last) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++showNext_;
        }
        readerWakes_.notify_one();
    }
}

// Tells every thread to end: at the end of the scan, or when one of them
// was refused memory.
void ThreadedScan::stop(bool noMemory) {
    {
        std::scoped_lock lock(mutex_, fetchMutex_);  // either side reads it under its own
        stopping_ = true;
        noMemory_ = noMemory_ || noMemory;
    }
    readerWakes_.notify_all();
    workerWakes_.notify_all();
    sequencerWakes_.notify_all();
    prefetcherWakes_.notify_all();
    fetchedWakes_.notify_all();
}

// The least crew that scans, a prefetcher, a worker and the reader, and as
// many more prefetchers as start (the other workers start as chunks wait).
// False when the least cannot start; the reader comes last of it, so that
// then no chunk was stored.
bool ThreadedScan::startCrew(Crew& crew, unsigned prefetchers) {
    auto refused = [this] { stop(true); };
    auto prefetcher = [this] { prefetch(); };
    auto worker = [this] { work(); };
    auto reader = [this] { ChunkReader(paths_, s_.output, *this).run(); };
    if (!crew.start(prefetcher, refused) || !crew.start(worker, refused) || !crew.start(reader, refused))
        return false;
    for (unsigned t = 1; t < prefetchers && crew.start(prefetcher, refused); ++t) {
    }
    return true;
}

bool ThreadedScan::run(ScanOutcome& outcome) {
    // No more prefetchers than batches of files, nor than workers.
    const size_t batches = std::max<size_t>(1, (paths_.lines.size() + kFilesPerBatch - 1) / kFilesPerBatch);
    const unsigned prefetchers = unsigned(std::min<size_t>(std::min(workers_, usefulOpeners()), batches));
    batches_.resize(2 * prefetchers);
    Crew crew([this] { stop(false); });
    if (!startCrew(crew, prefetchers)) return false;
    sequence(crew, outcome);
    return true;
}

// ---- on the calling thread alone ----

// The same stages run inline: the reader fetches its batches itself, and
// every chunk it hands on is tokenized, stored by the one group and shown
// before the next is cut.
class InlineScan final : ReaderLinks {
public:
    InlineScan(ScanState& s, const ListedPaths& paths)
        : s_(s), paths_(paths), sequencer_(s, paths, 1), chunk_(pieceOptions().pieceBytes, 1) {}

    ScanOutcome run() {
        ChunkReader(paths_, s_.output, *this).run();
        return outcome_;
    }

private:
    // The reader opens every file itself and reads it straight into the chunk.
    FileBatch* fetched(size_t b) override {
        listBatch(paths_, b, batch_);
        return &batch_;
    }
    void doneWith(size_t) override {}
    Chunk* firstChunk() override {
        chunk_.clear();
        return &chunk_;
    }
    Chunk* handOn(Chunk* c, bool last) override {
        tokenizeAndStoreChunk(*c, s_.treeMethod, s_.arena, &s_.stack);
        if (sequencer_.show(*c, outcome_) != Sequencer::Shown::Going || last) return nullptr;
        return firstChunk();
    }

    ScanState& s_;
    const ListedPaths& paths_;
    Sequencer sequencer_;
    Chunk chunk_;
    FileBatch batch_;
    ScanOutcome outcome_;
};

}  // namespace

size_t scanRoomBytes(unsigned threads) {
    const size_t bytes = chunkBytes(pieceOptions().pieceBytes);
    return threads > 1 ? windowFor(workersFor(threads)) * bytes : bytes;
}

ScanOutcome scanFileList(FileList& list, ScanState& s, unsigned threads, uint64_t throughLine) {
    ListedPaths paths = readListedPaths(list);
    while (!paths.lines.empty() && paths.lines.back().number > throughLine) paths.lines.pop_back();
    if (threads > 1) {
        try {
            ScanOutcome outcome;
            ThreadedScan scan(s, paths, threads);
            if (scan.run(outcome)) return outcome;
        } catch (const std::bad_alloc&) {  // on this thread; the pipeline's threads are joined
            return ScanOutcome{ScanStop::NoMemory, {}};
        }
    }
    // One thread, or no pipeline thread started: nothing was read or shown.
    return InlineScan(s, paths).run();
}

}  // namespace quorvander

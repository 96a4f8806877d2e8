#include "pipeline/parallel_scan.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/crew.h"
#include "port/files.h"
#include "port/processors.h"
#include "store/store_batch.h"

// Test builds make pieces and the window small, so that cuts fall inside
// words, runs and lines of small inputs.
#ifndef QUORVANDER_PIECE_BYTES
#define QUORVANDER_PIECE_BYTES (256 * 1024)
#endif
#ifndef QUORVANDER_WINDOW_CHUNKS
#define QUORVANDER_WINDOW_CHUNKS 0  // 0: four chunks per thread, 256 at most
#endif

namespace quorvander {
namespace {

constexpr size_t kPieceBytes = QUORVANDER_PIECE_BYTES;
// A chunk with less room than this left is handed on rather than topped up.
constexpr size_t kLeastRead = kPieceBytes < 8192 ? kPieceBytes / 2 : 4096;
constexpr size_t kMostSegments = 1024;
constexpr uint64_t kChunksPerTurn = 8;  // at most, of one group's batches stored at a turn
constexpr uint32_t kCarriedLetters = kLongestWord + 1;  // a longer run is dropped anyway
// Every read that leaves a file open takes at least this many bytes, so a
// piece without a separator holds a run too long to be a word.
static_assert(kLeastRead >= kCarriedLetters, "pieces too small");

enum class SegmentEvent : uint8_t { Bytes, CantOpen, CantRead };

// One stretch of one listed file inside a chunk, or the failure of a file.
struct Segment {
    SegmentEvent event = SegmentEvent::Bytes;
    bool startsFile = false;  // its size line comes before its bytes
    bool endsFile = false;    // its end-of-file line comes after them
    bool isOutput = false;    // startsFile, and the file is the one at the output path
    std::string path;         // for startsFile and the failures
    int error = 0;            // the system's code, for the failures
    uint64_t fileSize = 0;
    // The bytes are data[begin, begin + count). The first `carried` of them
    // are the letters of a run that the previous piece of the file left
    // open (at most 32 of them, so a longer run stays too long to be a
    // word); the byte after them is at `fileOffset` in the file.
    size_t begin = 0;
    size_t count = 0;
    uint32_t carried = 0;
    uint64_t fileOffset = 0;
    // Set by the tokenizer.
    uint32_t firstWord = 0;  // chunk-wide index of its first word
    uint64_t words = 0;
    uint64_t lines = 0;
};

// What one store group did with its batch of a chunk.
using GroupResult = BatchResult;
using Batch = WordBatch;

struct Chunk {
    std::unique_ptr<uint8_t[]> data{new uint8_t[kPieceBytes]};  // the first `size` bytes are in use
    size_t size = 0;
    std::vector<Segment> segments;
    bool last = false;  // no chunk follows
    std::vector<Batch> batches;  // per store group
    std::vector<GroupResult> results;
    uint32_t groupsLeft = 0;
    bool tokenized = false;

    void clear() {
        size = 0;
        segments.clear();
        last = false;
        tokenized = false;
        for (Batch& b : batches) b.used = 0;
        for (auto& r : results) r = GroupResult{};
    }
};

// A listed file as a prefetcher leaves it for the reader: read whole into
// its batch's bytes, or left for the reader to open at its turn (a large
// file, one past the batch's bytes, one that did not open). A prefetcher
// keeps no file open, so the files open at once are at most one a
// prefetcher and the reader's one, however long the list.
struct FetchedFile {
    bool read = false;       // its bytes are in the batch
    int error = 0;           // why its read failed, or kLineTooLong
    uint64_t size = 0;       // measured when it was opened
    size_t at = 0;           // batch bytes [at, at + count)
    size_t count = 0;
    bool readError = false;  // a read of it failed after `count` bytes
    bool isOutput = false;   // the file at the output path
};

// Consecutive listed files, fetched together by one prefetcher.
struct FileBatch {
    std::vector<FetchedFile> files;
    std::vector<uint8_t> bytes;
    bool ready = false;
};

struct CloseStream {
    void operator()(FILE* f) const { std::fclose(f); }
};
using OwnedStream = std::unique_ptr<FILE, CloseStream>;

// Where the reader takes a file's bytes from: the stream it opened, or the
// bytes a prefetcher read.
struct FileSource {
    FetchedFile& file;
    FILE* stream;          // nullptr: the batch's bytes
    const uint8_t* bytes;  // of its batch
    size_t taken = 0;

    // Up to `want` bytes; fewer at the file's real end or at a failed read.
    size_t pull(uint8_t* to, size_t want, bool& readError) {
        if (stream != nullptr) {
            size_t got = want == 0 ? 0 : std::fread(to, 1, want, stream);
            readError = got < want && std::ferror(stream) != 0;
            if (readError) file.error = errno;
            return got;
        }
        size_t got = std::min(want, file.count - taken);
        if (got != 0) std::memcpy(to, bytes + file.at + taken, got);  // an empty batch may have no bytes at all
        taken += got;
        readError = got < want && file.readError;
        return got;
    }
};

constexpr size_t kFilesPerBatch = 64;
constexpr int kLineTooLong = -2;  // the error of the path of a list line too long
constexpr uint64_t kWholeFileBytes = 1 << 20;  // larger files are read in pieces by the reader
constexpr size_t kBatchBytes = 4 << 20;        // a batch's later files are left to the reader beyond this

// Pools are dealt out to the groups in turn, so that every group gets
// short and long words of many letters.
struct PoolGroups {
    uint16_t of[kPools];
    explicit PoolGroups(unsigned groups) {
        for (int p = 0; p < kPools; ++p) of[p] = uint16_t(unsigned(p) % groups);
    }
};

class Pipeline {
public:
    Pipeline(FileList& list, ScanState& s, unsigned threads)
        : list_(list), s_(s), workers_(threads),
          groups_(std::min(2 * threads, unsigned(kPools))), poolGroups_(groups_) {
        unsigned window = QUORVANDER_WINDOW_CHUNKS != 0 ? QUORVANDER_WINDOW_CHUNKS
                                                        : std::min(4 * threads, 256u);
        chunks_.resize(window);
        for (Chunk& c : chunks_) {
            c.batches.resize(groups_);
            c.results.resize(groups_);
        }
        storeNext_.assign(groups_, 0);
        groupBusy_.assign(groups_, 0);
        groupFailed_.assign(groups_, 0);
    }

    enum class Ran {
        Shown,       // every chunk up to the outcome's was shown
        GroupFailed, // the one-thread scan must tell where
        NotStarted,  // too few threads started: nothing was read or shown
    };
    Ran run(ScanOutcome& outcome);

private:
    Chunk& slot(uint64_t seq) { return chunks_[seq % chunks_.size()]; }

    bool startCrew(Crew& crew, unsigned prefetchers);
    void stop(bool noMemory);

    void readList();
    void prefetch();
    void fetchBatch(size_t batch, FileBatch& into);
    Chunk* takeFreeChunk();
    void handOn(Chunk*& chunk, bool last);
    void endWithFailure(Chunk*& chunk, SegmentEvent event, const char* path, int error);
    bool readFile(const std::string& path, FetchedFile& file, const uint8_t* bytes, Chunk*& chunk);
    bool readPieces(const char* path, FileSource& source, Chunk*& chunk);

    void work();
    bool takeTask(uint64_t& chunk, uint64_t& chunks, int& group);
    bool allStored() const;
    void tokenize(Chunk& c);
    void store(Chunk& c, unsigned group, WalkStack* stack);

    bool sequence(ScanOutcome& outcome);
    bool show(const Chunk& c, ScanOutcome& outcome);
    uint64_t newWordsBefore(const Chunk& c, uint32_t index) const;
    uint64_t positionOfWord(const Chunk& c, const Segment& seg, uint64_t word) const;

    FileList& list_;
    ScanState& s_;
    unsigned workers_;
    unsigned groups_;  // more groups than workers, so that no group's chain of chunks holds up the rest
    PoolGroups poolGroups_;
    std::vector<Chunk> chunks_;

    // The prefetchers and the reader, under a mutex of their own.
    std::vector<std::string> paths_;  // the listed paths, set before any thread starts
    size_t tooLongAt_ = SIZE_MAX;     // a last path that is the first 255 characters of a longer line
    uint64_t tooLongLine_ = 0;        // that line's number in the list
    std::vector<FileBatch> batches_;  // a ring: batch b in batches_[b % size]
    size_t batchesTaken_ = 0, batchesRead_ = 0;
    std::mutex fetchMutex_;
    std::condition_variable prefetcherWakes_, fetchedWakes_;

    std::mutex mutex_;
    std::condition_variable readerWakes_, workerWakes_, sequencerWakes_;
    uint64_t readNext_ = 0;      // chunks handed on by the reader
    uint64_t tokenizeNext_ = 0;  // chunks taken by tokenizers
    std::vector<uint64_t> storeNext_;  // per group: the chunk it stores next
    std::vector<uint8_t> groupBusy_;    // a worker is storing one of the group's batches
    std::vector<uint8_t> groupFailed_;  // touched only by the worker that holds the group
    uint64_t showNext_ = 0;  // chunks done with by the sequencer
    uint64_t lastChunk_ = UINT64_MAX;
    bool stopping_ = false;
    bool noMemory_ = false;  // a thread was refused memory: the scan ends with NoMemory
};

// ---- reader ----

Chunk* Pipeline::takeFreeChunk() {
    std::unique_lock<std::mutex> lock(mutex_);
    readerWakes_.wait(lock, [&] { return stopping_ || readNext_ - showNext_ < chunks_.size(); });
    if (stopping_) return nullptr;
    Chunk* c = &slot(readNext_);
    lock.unlock();
    c->clear();
    return c;
}

void Pipeline::handOn(Chunk*& chunk, bool last) {
    chunk->last = last;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (last) lastChunk_ = readNext_;
        ++readNext_;
    }
    workerWakes_.notify_one();
    chunk = last ? nullptr : takeFreeChunk();
}

// Prefetchers open the listed files, a batch at a time and a bounded
// number of batches ahead of the reader, and read the small ones whole.
void Pipeline::prefetch() {
    for (;;) {
        size_t b;
        {
            std::unique_lock<std::mutex> lock(fetchMutex_);
            prefetcherWakes_.wait(lock, [&] {
                return stopping_ || batchesTaken_ * kFilesPerBatch >= paths_.size() ||
                       batchesTaken_ < batchesRead_ + batches_.size();
            });
            if (stopping_ || batchesTaken_ * kFilesPerBatch >= paths_.size()) return;
            b = batchesTaken_++;
        }
        FileBatch& batch = batches_[b % batches_.size()];
        fetchBatch(b, batch);
        {
            std::lock_guard<std::mutex> lock(fetchMutex_);
            batch.ready = true;
        }
        fetchedWakes_.notify_all();
    }
}

void Pipeline::fetchBatch(size_t b, FileBatch& batch) {
    size_t first = b * kFilesPerBatch;
    size_t n = std::min(kFilesPerBatch, paths_.size() - first);
    batch.files.assign(n, FetchedFile{});
    batch.bytes.clear();
    for (size_t i = 0; i < n; ++i) {
        FetchedFile& f = batch.files[i];
        if (first + i == tooLongAt_) {  // not opened: the run stops there
            f.error = kLineTooLong;
            continue;
        }
        OpenedFile opened = openRegularFile(paths_[first + i].c_str(), &s_.output);
        OwnedStream stream(opened.stream);
        if (stream == nullptr || uint64_t(opened.size) > kWholeFileBytes ||
            batch.bytes.size() + uint64_t(opened.size) > kBatchBytes)
            continue;
        std::setvbuf(stream.get(), nullptr, _IONBF, 0);
        f.read = true;
        f.size = uint64_t(opened.size);
        f.isOutput = sameFile(opened.identity, s_.output);
        f.at = batch.bytes.size();
        batch.bytes.resize(f.at + size_t(f.size));
        f.count = f.size == 0 ? 0 : std::fread(batch.bytes.data() + f.at, 1, size_t(f.size), stream.get());
        f.readError = f.count < f.size && std::ferror(stream.get()) != 0;
        if (f.readError) f.error = errno;
    }
}

void Pipeline::readList() {
    Chunk* chunk = takeFreeChunk();
    bool going = chunk != nullptr;
    for (size_t b = 0; going && b * kFilesPerBatch < paths_.size(); ++b) {
        FileBatch& batch = batches_[b % batches_.size()];
        {
            std::unique_lock<std::mutex> lock(fetchMutex_);
            fetchedWakes_.wait(lock, [&] { return stopping_ || batch.ready; });
            if (stopping_) break;
        }
        for (size_t i = 0; going && i < batch.files.size(); ++i)
            going = readFile(paths_[b * kFilesPerBatch + i], batch.files[i], batch.bytes.data(), chunk);
        {
            std::lock_guard<std::mutex> lock(fetchMutex_);
            batch.ready = false;
            ++batchesRead_;
        }
        prefetcherWakes_.notify_one();
    }
    if (chunk != nullptr) handOn(chunk, true);
}

// A file that cannot be opened or read ends the list: its failure is the
// last segment of the last chunk.
void Pipeline::endWithFailure(Chunk*& chunk, SegmentEvent event, const char* path, int error) {
    Segment failure;
    failure.event = event;
    failure.path = path;
    failure.error = error;
    chunk->segments.push_back(std::move(failure));
    handOn(chunk, true);
}

// Reads one listed file into chunks, opening it first unless a prefetcher
// read it whole. False ends the list: the file cannot be opened or read,
// or the pipeline is stopping.
bool Pipeline::readFile(const std::string& pathText, FetchedFile& file, const uint8_t* bytes,
                        Chunk*& chunk) {
    const char* path = pathText.c_str();
    if (file.read) {
        FileSource source{file, nullptr, bytes};
        return readPieces(path, source, chunk);
    }
    if (file.error == kLineTooLong) {
        endWithFailure(chunk, SegmentEvent::CantOpen, path, kLineTooLong);
        return false;
    }
    OpenedFile opened = openRegularFile(path, &s_.output);
    OwnedStream stream(opened.stream);
    if (stream == nullptr) {
        endWithFailure(chunk, SegmentEvent::CantOpen, path, opened.error);
        return false;
    }
    // Whole pieces are read straight into the chunks: a stream buffer would only add a copy.
    std::setvbuf(stream.get(), nullptr, _IONBF, 0);
    file.size = uint64_t(opened.size);
    file.isOutput = sameFile(opened.identity, s_.output);
    FileSource source{file, stream.get(), bytes};
    return readPieces(path, source, chunk);
}

// The file's bytes into chunks, cut after a separator.
bool Pipeline::readPieces(const char* path, FileSource& source, Chunk*& chunk) {
    FetchedFile& file = source.file;
    const uint64_t size = file.size;
    uint64_t offset = 0;
    uint8_t carry[kCarriedLetters];
    uint32_t carried = 0;
    for (bool first = true;; first = false) {
        if (chunk->segments.size() >= kMostSegments ||
            kPieceBytes - chunk->size < kLeastRead + carried) {
            handOn(chunk, false);
            if (chunk == nullptr) break;
        }
        Segment seg;
        seg.startsFile = first;
        seg.isOutput = first && file.isOutput;
        seg.path = path;
        seg.fileSize = size;
        seg.begin = chunk->size;
        seg.carried = carried;
        seg.fileOffset = offset;
        size_t want = size_t(std::min<uint64_t>(kPieceBytes - seg.begin - carried, size - offset));
        std::memcpy(chunk->data.get() + seg.begin, carry, carried);
        bool readError = false;
        size_t got = source.pull(chunk->data.get() + seg.begin + carried, want, readError);
        offset += got;
        bool atEnd = got < want || offset == size;  // a file that shrank ends at its real end
        size_t end = seg.begin + carried + got;
        carried = 0;
        if (!atEnd) {
            // Cut after the last separator; the letters after it go on with the next piece.
            size_t cut = end;
            while (cut > seg.begin && kLetterOf[chunk->data[cut - 1]] != 0) --cut;
            size_t run = end - cut;
            carried = uint32_t(std::min<size_t>(run, kCarriedLetters));
            std::memcpy(carry, chunk->data.get() + end - carried, carried);
            end = cut;
        }
        chunk->size = end;
        seg.count = end - seg.begin;
        seg.endsFile = atEnd && !readError;
        chunk->segments.push_back(std::move(seg));
        if (readError) {
            endWithFailure(chunk, SegmentEvent::CantRead, path, file.error);
            break;
        }
        if (atEnd) break;
    }
    return chunk != nullptr;
}

// ---- tokenizers ----

struct BatchSink {
    const WordArena& arena;
    const WordBuffer& built;
    std::vector<Batch>& batches;
    const PoolGroups& groups;
    uint32_t index;  // chunk-wide index of the next word

    void progress(size_t) {}

    // `letters` has 32 bytes, zeros after the word.
    bool word(const char* letters, uint32_t length) {
        int letter = letters[0] - 'a';
        uint32_t slot = bucketSlot(arena, letter, length, built.hash);
        batches[groups.of[poolIndex(letter, length)]].add(index++, slot, letters, length);
        return true;
    }
};

void Pipeline::tokenize(Chunk& c) {
    uint32_t index = 0;
    for (Segment& seg : c.segments) {
        seg.firstWord = index;
        if (seg.count == 0) continue;
        WordBuffer w;
        RunCounters counts;
        BatchSink sink{s_.arena, w, c.batches, poolGroups_, index};
        takeBytes(w, counts, c.data.get() + seg.begin, seg.count, sink);
        index = sink.index;
        seg.words = counts.words;
        seg.lines = counts.lines;
    }
}

// ---- store workers ----

void Pipeline::store(Chunk& c, unsigned group, WalkStack* stack) {
    GroupResult& result = c.results[group];
    // After a failure the group's pools are no longer those of the one-thread scan.
    if (!groupFailed_[group]) {
        storeBatch(s_.treeMethod, s_.arena, c.batches[group], stack, result);
    }
    if (groupFailed_[group] || result.failed) result.failed = true;
}

// ---- workers ----

// Under the lock: the oldest chunk that a free group can store next, or
// else the next chunk to tokenize. False when there is nothing to do now.
bool Pipeline::takeTask(uint64_t& chunk, uint64_t& chunks, int& group) {
    group = -1;
    uint64_t oldest = UINT64_MAX;
    for (unsigned g = 0; g < groups_; ++g) {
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

bool Pipeline::allStored() const {
    return tokenizeNext_ > lastChunk_ &&
           std::all_of(storeNext_.begin(), storeNext_.end(), [&](uint64_t n) { return n > lastChunk_; });
}

// Workers tokenize chunks and store the groups' batches, whichever is
// ready; a group is stored by one worker at a time, chunk after chunk.
void Pipeline::work() {
    std::unique_ptr<WalkStack> stack;  // the B-tree insertion path
    if (s_.treeMethod == TreeMethod::Y) stack = makeWalkStack();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        uint64_t seq = 0, chunks = 0;
        int group = -1;
        bool took = false;
        while (!stopping_ && !(took = takeTask(seq, chunks, group)) && !allStored())
            workerWakes_.wait(lock);
        if (!took) return;
        lock.unlock();
        if (group < 0) {
            Chunk& c = slot(seq);
            tokenize(c);
            lock.lock();
            c.tokenized = true;
            c.groupsLeft = groups_;
            workerWakes_.notify_all();
            continue;
        }
        const unsigned g = unsigned(group);
        for (uint64_t k = 0; k < chunks; ++k) {
            store(slot(seq + k), g, stack.get());
            if (slot(seq + k).results[g].failed) groupFailed_[g] = 1;  // only this worker reads it now
        }
        lock.lock();
        groupBusy_[g] = 0;
        storeNext_[g] += chunks;
        bool shown = false;
        for (uint64_t k = 0; k < chunks; ++k) shown |= --slot(seq + k).groupsLeft == 0;
        if (shown) sequencerWakes_.notify_one();
        workerWakes_.notify_one();
    }
}

// ---- sequencer ----

uint64_t Pipeline::newWordsBefore(const Chunk& c, uint32_t index) const {
    uint64_t n = 0;
    for (const GroupResult& r : c.results)
        n += uint64_t(std::lower_bound(r.newWords.begin(), r.newWords.end(), index) - r.newWords.begin());
    return n;
}

// Where in its file the byte lies that completed the segment's word number
// `word` (from 0): the tokenizer is run over the segment again up to it.
uint64_t Pipeline::positionOfWord(const Chunk& c, const Segment& seg, uint64_t word) const {
    // takeBytes tells where a word ends only through progress(); with the
    // words counter started so that the wanted word is a multiple of
    // 1,048,576, progress() is called for that word alone.
    struct AtSink {
        uint64_t at = 0;
        bool found = false;
        void progress(size_t i) {
            at = i;
            found = true;
        }
        bool word(const char*, uint32_t) { return !found; }
    };
    WordBuffer w;
    RunCounters counts;
    counts.words = (kProgressMask + 1) - (word + 1);
    AtSink sink;
    takeBytes(w, counts, c.data.get() + seg.begin, seg.count, sink);
    return seg.fileOffset + sink.at - seg.carried;
}

bool Pipeline::show(const Chunk& c, ScanOutcome& outcome) {
    for (const GroupResult& r : c.results)
        if (r.failed) return false;
    RunCounters& counters = s_.counters;
    const uint64_t distinctBefore = counters.distinct;
    // A failing file can only end a chunk, so every attempt of the chunk comes before it.
    for (const GroupResult& r : c.results) counters.attempts += r.tally.attempts;
    for (const Segment& seg : c.segments) {
        if (seg.event == SegmentEvent::CantOpen) {
            outcome = seg.error == kLineTooLong ? ScanOutcome{ScanStop::LineTooLong, seg.path, 0, tooLongLine_}
                                                : ScanOutcome{ScanStop::CantOpen, seg.path, seg.error, 0};
            return true;
        }
        if (seg.startsFile) {
            if (seg.isOutput) s_.outputListed = true;
            showSizeLine(s_, seg.fileSize);
            counters.bytes += seg.fileSize;
            counters.files += 1;
        }
        uint64_t wordsAfter = counters.words + seg.words;
        for (uint64_t m = (counters.words | kProgressMask) + 1; m <= wordsAfter; m += kProgressMask + 1) {
            uint64_t inSegment = m - counters.words - 1;
            RunCounters atWord = counters;
            atWord.words = m;
            atWord.distinct = uint32_t(distinctBefore + newWordsBefore(c, uint32_t(seg.firstWord + inSegment)));
            showProgressLine(s_, ProgressForm::Running, atWord, positionOfWord(c, seg, inSegment),
                             seg.fileSize);
        }
        counters.words = wordsAfter;
        counters.lines += seg.lines;
        counters.distinct = uint32_t(distinctBefore + newWordsBefore(c, uint32_t(seg.firstWord + seg.words)));
        if (seg.event == SegmentEvent::CantRead) {
            outcome = ScanOutcome{ScanStop::CantRead, seg.path, seg.error, 0};
            return true;
        }
        if (seg.endsFile)
            showProgressLine(s_, ProgressForm::EndOfFile, counters, seg.fileSize, seg.fileSize);
    }
    return true;
}

bool Pipeline::sequence(ScanOutcome& outcome) {
    for (;;) {
        Chunk* c;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            sequencerWakes_.wait(lock, [&] {
                return noMemory_ ||
                       (showNext_ < readNext_ && slot(showNext_).tokenized && slot(showNext_).groupsLeft == 0);
            });
            if (noMemory_) {
                outcome = ScanOutcome{ScanStop::NoMemory, {}};
                return true;
            }
            c = &slot(showNext_);
        }
        if (!show(*c, outcome)) return false;
        if (outcome.stop != ScanStop::Done || c->last) return true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++showNext_;
        }
        readerWakes_.notify_one();
    }
}

// Tells every thread to end: at the end of the scan, or when one of them
// was refused memory.
void Pipeline::stop(bool noMemory) {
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
// many more prefetchers and workers as start. False when the least cannot
// start; the reader comes last of it, so that then no chunk was stored.
bool Pipeline::startCrew(Crew& crew, unsigned prefetchers) {
    auto refused = [this] { stop(true); };
    auto prefetcher = [this] { prefetch(); };
    auto worker = [this] { work(); };
    if (!crew.start(prefetcher, refused) || !crew.start(worker, refused) ||
        !crew.start([this] { readList(); }, refused))
        return false;
    for (unsigned t = 1; t < prefetchers && crew.start(prefetcher, refused); ++t) {
    }
    for (unsigned t = 1; t < workers_ && crew.start(worker, refused); ++t) {
    }
    return true;
}

Pipeline::Ran Pipeline::run(ScanOutcome& outcome) {
    ListLineReader lines;
    auto onPath = [&](const char* path, bool tooLong) {
        if (tooLongAt_ != SIZE_MAX) return;  // nothing after a line too long is read
        if (tooLong) {
            tooLongAt_ = paths_.size();
            tooLongLine_ = lines.line();
        }
        paths_.emplace_back(path);
    };
    forEachListBlock(list_, [&](const uint8_t* bytes, size_t n) {
        lines.take(bytes, n, onPath);
        return tooLongAt_ == SIZE_MAX;
    });
    lines.finish(onPath);
    const unsigned prefetchers = std::min(workers_, usefulOpeners());
    batches_.resize(2 * prefetchers);
    Crew crew([this] { stop(false); });
    if (!startCrew(crew, prefetchers)) return Ran::NotStarted;
    return sequence(outcome) ? Ran::Shown : Ran::GroupFailed;
}

// Back to the state before the scan, with the lines shown so far left to
// pass over: the one-thread scan then takes up the console where it is.
bool restartOnOneThread(FileList& list, ScanState& s) {
    arenaFree(s.arena);
    if (!arenaAllocate(s.arena)) return false;
    s.counters = RunCounters{};
    s.spinner = Spinner{};
    s.word = WordBuffer{};
    s.file = CurrentFile{};
    s.linesToPassOver = s.linesShown;
    s.linesShown = 0;
    return rewindFileList(list);
}

}  // namespace

ScanOutcome scanFileListInParallel(FileList& list, ScanState& s, unsigned threads) {
    ScanOutcome outcome;
    Pipeline::Ran ran;
    try {
        Pipeline pipeline(list, s, threads);
        ran = pipeline.run(outcome);
    } catch (const std::bad_alloc&) {  // on this thread; the pipeline's threads are joined
        return ScanOutcome{ScanStop::NoMemory, {}};
    }
    if (ran == Pipeline::Ran::Shown) return outcome;
    if (ran == Pipeline::Ran::NotStarted) {
        if (!rewindFileList(list)) return ScanOutcome{ScanStop::CantRead, {}, errno};
    } else if (!restartOnOneThread(list, s)) {
        // The block was freed and not granted again, or the list not rewound.
        return s.arena.block == nullptr ? ScanOutcome{ScanStop::NoMemory, {}}
                                        : ScanOutcome{ScanStop::CantRead, {}, errno};
    }
    return scanFileList(list, s);
}

}  // namespace quorvander

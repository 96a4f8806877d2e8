#include "scan/scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "numtext/line_text.h"
#include "port/files.h"
#include "port/platform.h"
#include "store/store_batch.h"
#include "store/hash.h"

namespace quorvander {
namespace {

// Words on their way from the tokenizer to the word store. The tokenizer
// runs a stretch of the file ahead, and the store takes the words in the
// order in which they ended while the memory of the buckets and tree roots
// of the words after them is being fetched. What a progress line or a
// failure report shows for a word is kept with it.
struct WordQueue {
    static constexpr uint32_t kCapacity = 2048;  // a power of two, above kStretch / 2 + 1 + kKept
    static constexpr size_t kStretch = 2048;     // bytes tokenized at a time: at most 1,025 words
    static constexpr uint32_t kKept = 32;        // words left queued after a stretch
    static constexpr uint32_t kRootGroup = 16;   // roots are fetched a group of words ahead
    static constexpr uint64_t kNone = ~uint64_t(0);

    struct alignas(64) Entry {
        char letters[32];
        uint32_t length;
        uint32_t slot;
        uint32_t endInBlock;  // with these two, the lines counter at the word, as WordBuffer keeps it
        uint64_t linesBefore;
        uint64_t lineFeeds;
    };

    explicit WordQueue(uint64_t wordsSoFar) : wordsBase(wordsSoFar) {}
    Entry& at(uint64_t i) { return entries[i % kCapacity]; }
    uint64_t wordsAt(uint64_t i) const { return wordsBase + i + 1; }  // the words counter with word i

    Entry entries[kCapacity];
    uint64_t wordsBase;   // the words counter before word 0
    uint64_t queued = 0;  // words that ever entered
    uint64_t stored = 0;  // words that ever left
    // At most one running progress line is due at a time: 1,048,576 words
    // lie between two, far more than the queue holds.
    uint64_t progressWord = kNone;
    uint64_t progressPosition = 0;
};

// Takes the tokenizer's words into the queue.
struct QueueSink {
    WordQueue& q;
    const WordArena& arena;
    const WordBuffer& built;
    const RunCounters& counters;
    uint64_t position;  // of the first byte of the stretch in the file

    void progress(size_t index) {
        q.progressWord = q.queued;
        q.progressPosition = position + index;
    }

    bool word(const char* letters, uint32_t length) {
        uint32_t slot = bucketSlot(arena, letters[0] - 'a', length, built.hash);
        WordQueue::Entry& e = q.at(q.queued++);
        std::memcpy(e.letters, letters, sizeof e.letters);
        e.length = length;
        e.slot = slot;
        e.endInBlock = built.endInBlock;
        e.linesBefore = built.linesBefore;
        e.lineFeeds = built.lineFeeds;
        return true;
    }
};

// Stores queued words and acts on the outcomes.
struct QueueStore {
    ScanState& s;
    WordQueue& q;

    ScanStop upTo(uint64_t end) {
        return withTreeMethod(s.treeMethod, [&](auto m) { return storeUpTo<decltype(m)::value>(end); });
    }

    template <TreeMethod method>
    ScanStop storeUpTo(uint64_t end) {
        const uint8_t* block = s.arena.block;
        const uint64_t queued = q.queued;
        uint64_t pendingAttempts = 0;  // of words found at their roots, added in bulk
        for (uint64_t i = q.stored; i != end; ++i) {
            // The roots of the next group of words are asked for together.
            if (i % WordQueue::kRootGroup == 0) {
                uint64_t to = std::min(queued, i + 2 * WordQueue::kRootGroup);
                for (uint64_t j = std::min(to, i + WordQueue::kRootGroup); j < to; ++j) {
                    NodeRef ahead = loadRef(block, q.at(j).slot);
                    if (ahead != 0) prefetchLine(block + ahead);
                }
            }
            if (i == q.progressWord) showRunningProgress();
            const WordQueue::Entry& e = q.at(i);
            NodeRef root = loadRef(block, e.slot);
            int attempts = root == 0 ? -1 : attemptsAtRoot<method>(block, root, e.letters, e.length);
            if (attempts >= 0) {
                pendingAttempts += unsigned(attempts);
                continue;
            }
            s.counters.attempts += pendingAttempts;
            pendingAttempts = 0;
            ScanStop stop = store<method>(e, i);
            if (stop != ScanStop::Done) return stop;
        }
        s.counters.attempts += pendingAttempts;
        q.stored = end;
        return ScanStop::Done;
    }

    // The line shows the count of the word it belongs to, not the
    // tokenizer's, which has run ahead.
    void showRunningProgress() {
        RunCounters atWord = s.counters;
        atWord.words = q.wordsAt(q.progressWord);
        showProgressLine(s, ProgressForm::Running, atWord, q.progressPosition, s.file.size);
        q.progressWord = WordQueue::kNone;
    }

    // A failing word leaves the counters as they were at that word.
    template <TreeMethod method>
    ScanStop store(const WordQueue::Entry& e, uint64_t index) {
        FindPutOutcome outcome = findPutInBucket<method>(s.arena, s.counters, &s.stack, e.slot, e.letters, e.length);
        if (outcome == FindPutOutcome::Found || outcome == FindPutOutcome::Stored)
            return ScanStop::Done;
        s.counters.words = q.wordsAt(index);
        s.counters.lines = e.linesBefore + linesInBlock(e.lineFeeds, e.endInBlock);
        s.failedPool = poolIndex(e.letters[0] - 'a', e.length);
        return outcome == FindPutOutcome::PoolExhausted ? ScanStop::PoolExhausted
                                                        : ScanStop::PathOverflow;
    }
};

// Every word of a piece is stored before the next piece is read, so a
// read error or the end of the file finds the store up to date.
ScanStop scanBytes(ScanState& s, WordQueue& q) {
    s.word.length = 0;
    s.file.position = 0;
    QueueStore store{s, q};
    for (;;) {
        Piece piece = readPiece(s.file, s.buffer);
        if (piece.status == PieceStatus::End) return ScanStop::Done;
        if (piece.status == PieceStatus::ReadError) return ScanStop::CantRead;
        for (size_t done = 0; done < piece.count; done += WordQueue::kStretch) {
            size_t n = std::min(WordQueue::kStretch, piece.count - done);
            QueueSink sink{q, s.arena, s.word, s.counters, s.file.position + done};
            uint64_t first = q.queued;
            takeBytes(s.word, s.counters, piece.bytes + done, n, sink);
            // Asked for all at once, the buckets' pages and lines arrive side by side.
            for (uint64_t i = first; i != q.queued; ++i) prefetchLine(s.arena.block + q.at(i).slot);
            if (q.queued - q.stored > WordQueue::kKept) {
                ScanStop stop = store.upTo(q.queued - WordQueue::kKept);
                if (stop != ScanStop::Done) return stop;
            }
        }
        ScanStop stop = store.upTo(q.queued);
        if (stop != ScanStop::Done) return stop;
        s.file.position += piece.count;
    }
}

ScanStop scanFileWith(const char* path, ScanState& s, WordQueue& q, int& error) {
    OpenedFile opened = openRegularFile(path, &s.output);
    error = opened.error;
    if (opened.stream == nullptr) return ScanStop::CantOpen;
    if (sameFile(opened.identity, s.output)) s.outputListed = true;
    FILE* f = opened.stream;
    // The reader takes whole blocks and whole tails itself: a stream buffer
    // would only add a copy and system calls.
    std::setvbuf(f, nullptr, _IONBF, 0);
    s.file = CurrentFile{f, uint64_t(opened.size), 0};

    showSizeLine(s, s.file.size);
    s.counters.bytes += s.file.size;
    s.counters.files += 1;

    ScanStop stop = scanBytes(s, q);
    if (stop == ScanStop::CantRead) error = errno;
    if (stop == ScanStop::PoolExhausted && s.file.size != 0)
        s.failedInFile = double(s.file.position) / double(s.file.size);
    if (stop == ScanStop::Done)
        showProgressLine(s, ProgressForm::EndOfFile, s.counters, s.file.size, s.file.size);
    std::fclose(f);
    s.file = CurrentFile{};
    return stop;
}

// A line that is on the console already is passed over, but the spinner
// turns for it all the same.
bool passOver(ScanState& s) {
    ++s.linesShown;
    if (s.linesToPassOver == 0) return false;
    --s.linesToPassOver;
    return true;
}

}  // namespace

void showSizeLine(ScanState& s, uint64_t size) {
    if (passOver(s)) return;
    LineText().text("Size of Input TEXTual file: ").comma(size).character('\n').put(s.console);
}

void showProgressLine(ScanState& s, ProgressForm form, const RunCounters& counters,
                      uint64_t position, uint64_t size) {
    if (passOver(s)) {
        advanceSpinner(s.spinner);
        return;
    }
    showProgress(s.console, form, s.spinner, counters, position, size);
}

bool readListToEnd(FILE* stream, FileList& list, int& error) {
    list.stream = nullptr;
    list.bytes.clear();
    char piece[1 << 16];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, stream)) != 0) list.bytes.append(piece, got);
    if (std::ferror(stream) != 0) {
        error = errno;
        return false;
    }
    list.size = list.bytes.size();
    return true;
}

bool rewindFileList(FileList& list) {
    return list.stream == nullptr || seek64(list.stream, 0, SEEK_SET) == 0;
}

ScanOutcome scanFileList(FileList& list, ScanState& s) {
    auto queue = std::make_unique<WordQueue>(s.counters.words);
    ListLineReader lines;
    ScanOutcome outcome;
    auto onPath = [&](const char* path, bool tooLong) {
        if (outcome.stop != ScanStop::Done) return;
        outcome.stop = tooLong ? ScanStop::LineTooLong : scanFileWith(path, s, *queue, outcome.error);
        if (outcome.stop != ScanStop::Done) outcome.path = path;
        outcome.line = lines.line();
        if (outcome.stop == ScanStop::PoolExhausted) {
            outcome.pool = s.failedPool;
            // The line of the file counts for the part of the file read.
            double unread = double(std::strlen(path) + 1) * (1 - s.failedInFile);
            outcome.shareOfList = list.size == 0 ? 1.0 : (double(lines.taken()) - unread) / double(list.size);
        }
    };
    forEachListBlock(list, [&](const uint8_t* bytes, size_t n) {
        lines.take(bytes, n, onPath);
        return outcome.stop == ScanStop::Done;
    });
    lines.finish(onPath);
    return outcome;
}

}  // namespace quorvander

#include "scan/scan.h"

#include <cstdlib>
#include <cstring>

#include "numtext/numtext.h"
#include "report/run_report.h"
#include "scan/platform.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/hash.h"

namespace quorvander {
namespace {

[[noreturn]] void failWithFile(FILE* console, const char* message, const char* path) {
    std::fprintf(console, "Quorvander: %s %s \n", message, path);
    std::exit(1);
}

// Words wait here a few steps on their way from the tokenizer to the word
// store, so that the memory of their buckets and tree roots is fetched while
// the words before them are stored. They are stored in the order in which
// they ended, and each carries the counts a failure report shows for it.
struct StoreQueue {
    static constexpr uint32_t kDepth = 16;      // words between tokenizer and store
    static constexpr uint32_t kRootAfter = 8;   // words after its slot, a root is fetched
    struct Entry {
        char letters[32];
        uint32_t length;
        uint32_t slot;
        uint64_t words;
        uint64_t lines;
    };
    Entry entries[kDepth];
    uint32_t queued = 0;  // words that ever entered
    uint32_t stored = 0;  // words that ever left
};

inline void prefetch(const void* p) { __builtin_prefetch(p, 0, 3); }

// Hands completed words to the word store and acts on its outcome.
struct StoreSink {
    ScanState& s;
    StoreQueue& q;
    uint64_t piecePosition;

    void progress(size_t index) {
        drain();
        showProgress(s.console, ProgressForm::Running, s.spinner, s.counters,
                     piecePosition + index, s.file.size);
    }

    bool word(const char* letters, uint32_t length) {
        const uint8_t* block = s.arena.block;
        uint32_t slot = bucketSlot(s.arena, letters[0] - 'a', length, s.word.hash);
        prefetch(block + slot);
        StoreQueue::Entry& e = q.entries[q.queued % StoreQueue::kDepth];
        std::memcpy(e.letters, letters, sizeof e.letters);
        e.length = length;
        e.slot = slot;
        e.words = s.counters.words;
        e.lines = s.counters.lines;
        ++q.queued;
        if (q.queued - q.stored > StoreQueue::kRootAfter) {
            const StoreQueue::Entry& m = q.entries[(q.queued - 1 - StoreQueue::kRootAfter) % StoreQueue::kDepth];
            NodeRef root = loadRef(block, m.slot);
            if (root != 0) prefetch(block + root);
        }
        if (q.queued - q.stored == StoreQueue::kDepth) store(q.entries[q.stored++ % StoreQueue::kDepth]);
        return true;
    }

    void drain() {
        while (q.stored != q.queued) store(q.entries[q.stored++ % StoreQueue::kDepth]);
    }

    void store(const StoreQueue::Entry& e) {
        const uint8_t* block = s.arena.block;
        NodeRef root = loadRef(block, e.slot);
        if (root != 0 && foundAtRoot(block, root, e)) return;
        FindPutOutcome outcome =
            s.config.treeMethod == TreeMethod::X
                ? bstFindPut(s.arena, s.counters, e.letters, e.length)
                : btreeFindPut(s.arena, s.counters, s.stack, e.letters, e.length);
        if (outcome == FindPutOutcome::PoolExhausted) {
            // The words after this one have been counted already.
            s.counters.words = e.words;
            s.counters.lines = e.lines;
            writeFailureReport(s.console, s.log, s.counters, s.config, s.arena);
            std::exit(1);
        }
        if (outcome == FindPutOutcome::PathOverflow) {
            std::fputs("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n",
                       s.console);
            std::exit(13);
        }
    }

    // Most words of a long run are stored already, at the root of their
    // tree. Those are told here, with the hash the tokenizer computed, and
    // counted as the find-or-put counts them: one attempt for the key of a
    // binary-search-tree root; none for key1 and one for key2 of a B-tree
    // root. Every other word goes to the find-or-put, which starts afresh.
    bool foundAtRoot(const uint8_t* block, NodeRef root, const StoreQueue::Entry& e) {
        if (s.config.treeMethod == TreeMethod::X) {
            if (compareKey(block + root + kBstKey, e.letters, e.length) != 0) return false;
            ++s.counters.attempts;
            return true;
        }
        int r = compareKey(block + root + kBtKey1, e.letters, e.length);
        if (r == 0) return true;
        const uint8_t* key2 = block + root + btreeKey2(e.length);
        if (r > 0 || *key2 == 0 || compareKey(key2, e.letters, e.length) != 0) return false;
        ++s.counters.attempts;
        return true;
    }
};

void scanBytes(const char* path, ScanState& s) {
    s.word.length = 0;
    s.file.position = 0;
    StoreQueue queue;
    for (;;) {
        Piece piece = readPiece(s.file, s.buffer);
        if (piece.status == PieceStatus::End) return;
        if (piece.status == PieceStatus::ReadError) failWithFile(s.console, "Can't read file", path);
        StoreSink sink{s, queue, s.file.position};
        takeBytes(s.word, s.counters, piece.bytes, piece.count, sink);
        sink.drain();
        s.file.position += piece.count;
    }
}

}  // namespace

void scanFile(const char* path, ScanState& s) {
    FILE* f = openRegularFile(path);
    if (f == nullptr) failWithFile(s.console, "Can't open file", path);
    int64_t size = measureSize(f);
    if (size < 0) failWithFile(s.console, "Can't open file", path);
    s.file = CurrentFile{f, uint64_t(size), 0};

    NumberBuffer sizeText;
    std::fprintf(s.console, "Size of Input TEXTual file: %s\n", commaText(s.file.size, sizeText));
    std::fflush(s.console);
    s.counters.bytes += s.file.size;
    s.counters.files += 1;

    scanBytes(path, s);
    showProgress(s.console, ProgressForm::EndOfFile, s.spinner, s.counters, s.file.size,
                 s.file.size);
    std::fclose(f);
    s.file = CurrentFile{};
}

void scanFileList(FILE* list, uint64_t listSize, ScanState& s) {
    ListLineReader lines;
    for (uint64_t position = 0; position < listSize; ++position) {
        int c = std::getc(list);
        if (c == EOF) break;  // the list shrank: there is nothing more to take
        lines.take(uint8_t(c), [&](const char* path) { scanFile(path, s); });
    }
}

}  // namespace quorvander

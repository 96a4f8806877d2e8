// The scan: every path of the file list, every byte of every listed file,
// through the tokenizer into the word store.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "port/files.h"
#include "scan/block_reader.h"  // kReadBlockBytes: the one-thread scan's pieces, as the reports tell them
#include "scan/progress.h"
#include "store/run_counters.h"
#include "scan/tokenizer.h"
#include "store/arena.h"
#include "store/tree_method.h"
#include "store/walk_stack.h"

namespace quorvander {

constexpr uint32_t kLongestPath = 255;

// Why a scan stopped. Every stop but Done ends the run; the driver reports it.
enum class ScanStop { Done, CantOpen, LineTooLong, CantRead, PoolExhausted, PathOverflow, NoMemory };

struct ScanOutcome {
    ScanStop stop = ScanStop::Done;
    std::string path;   // the listed file, for CantOpen and CantRead (as read: it may be
                        // empty); the first 255 characters of the line, for LineTooLong
    int error = 0;      // the system's errno-style code, for CantOpen and CantRead
    uint64_t line = 0;  // the line of the list, for LineTooLong
    // PoolExhausted: the pool (0..805) of the word that did not fit, and
    // about how much of the list (0..1) had been scanned then.
    int pool = -1;
    double shareOfList = 0;
    // The scan on many threads found a store failure that only the scan
    // on one thread can tell the counters of: it is to be run again from
    // the start on one thread, through the list line given here.
    bool replay = false;
    uint64_t replayThroughLine = 0;
    // CantRead: the list itself could not be read again, not a listed file.
    bool ofList = false;
};

// Counts the scan's console lines (size and progress lines), and passes
// over the next `toPassOver` of them because they are on the console
// already: a scan that is run again from the start. The driver owns it.
struct ConsoleFilter {
    uint64_t shown = 0;
    uint64_t toPassOver = 0;

    // True for a line to pass over.
    bool passOver() {
        ++shown;
        if (toPassOver == 0) return false;
        --toPassOver;
        return true;
    }
};

// What the scan works on for the whole run.
struct ScanState {
    TreeMethod treeMethod;
    FILE* console;
    RunCounters& counters;
    WordArena& arena;
    WalkStack& stack;
    Spinner spinner{};
    ConsoleFilter* filter = nullptr;  // none: every line is shown
    // The file at the output path when the scan began, and whether the
    // list named it: the word list must not take the place of a listed file.
    FileIdentity output{};
    bool outputListed = false;
    int failedPool = -1;  // the pool of the word the store refused
};

// The size line of a listed file that has just been opened.
void showSizeLine(ScanState& state, uint64_t size);

// A progress line for `counters`; `position` and `size` are the current file's.
void showProgressLine(ScanState& state, ProgressForm form, const RunCounters& counters,
                      uint64_t position, uint64_t size);

// Splits file-list bytes into paths: LF ends a line, CR is dropped
// wherever it stands, and a UTF-8 byte-order mark as the list's first three
// bytes is no part of the first path. A line of 1 to 255 characters names a
// file, an empty line is skipped, and a longer line is handed on too, as its
// first 255 characters marked too long: no listed file is passed over. The
// bytes come in pieces of any size, a line or a mark may be cut anywhere.
// The last line counts without a LF after it once finish() is called.
// onPath(path, tooLong) is called for every line that is not empty; a NUL
// byte ends the path there, so a line that begins with one gives "".
class ListLineReader {
public:
    template <class OnPath>
    void take(const uint8_t* bytes, size_t n, OnPath&& onPath) {
        const uint8_t* p = bytes;
        const uint8_t* end = bytes + n;
        while (markLeft_ != 0 && p != end && takeMark(*p)) ++p;
        while (p != end) {
            const void* lf = std::memchr(p, '\n', size_t(end - p));
            const uint8_t* stop = lf == nullptr ? end : static_cast<const uint8_t*>(lf);
            append(p, size_t(stop - p));
            if (lf == nullptr) break;
            p = stop + 1;
            taken_ += uint64_t(p - bytes);
            bytes = p;
            endLine(onPath);
        }
        taken_ += uint64_t(end - bytes);
    }

    template <class OnPath>
    void finish(OnPath&& onPath) {
        if (markLeft_ != 0) giveBackMark();
        endLine(onPath);
    }

    // The number (from 1) of the line handed on last.
    uint64_t line() const { return line_; }
    // The list's bytes up to the end of the line handed on last, its LF included.
    uint64_t taken() const { return taken_; }

private:
    static constexpr uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};

    template <class OnPath>
    void endLine(OnPath& onPath) {
        ++line_;
        if (length_ >= 1) {
            text_[length_ <= kLongestPath ? length_ : kLongestPath] = '\0';
            onPath(static_cast<const char*>(text_), length_ > kLongestPath);
        }
        length_ = 0;
    }

    // A piece of a line without its LF: the first 255 characters are kept,
    // the length counts up to one more.
    void append(const uint8_t* p, size_t n) {
        if (std::memchr(p, '\r', n) != nullptr) {
            for (size_t i = 0; i < n; ++i)
                if (p[i] != '\r') appendOne(p[i]);
            return;
        }
        if (length_ > kLongestPath) return;
        std::memcpy(text_ + length_, p, std::min<size_t>(n, kLongestPath - length_));
        length_ = uint32_t(std::min<uint64_t>(uint64_t(length_) + n, kLongestPath + 1));
    }
    void appendOne(uint8_t b) {
        if (length_ < kLongestPath) text_[length_] = char(b);
        if (length_ <= kLongestPath) ++length_;
    }

    // True while b goes on the mark; a mark broken off is part of the path.
    bool takeMark(uint8_t b) {
        int at = 3 - markLeft_;
        if (b == kMark[at]) {
            --markLeft_;
            return true;
        }
        giveBackMark();
        return false;
    }
    void giveBackMark() {
        int taken = 3 - markLeft_;
        markLeft_ = 0;
        for (int k = 0; k < taken; ++k) text_[length_++] = char(kMark[k]);
    }

    char text_[kLongestPath + 1] = {};
    uint32_t length_ = 0;
    uint64_t line_ = 0;
    uint64_t taken_ = 0;
    int markLeft_ = 3;  // bytes of the mark still to come at the list's start
};

// The file list as the scans read it: a regular file, read as the run
// goes up to the size it had when it was opened, or the bytes of a stream
// (standard input, a pipe) read to its end before the run.
struct FileList {
    FILE* stream = nullptr;  // nullptr: the list is `bytes`
    uint64_t size = 0;       // the bytes to take
    std::string bytes;
};

// Reads `stream` to its end as the list's bytes. False on a failed read,
// with the errno-style code in `error`.
bool readListToEnd(FILE* stream, FileList& list, int& error);

// The most list bytes read at a time.
constexpr size_t kListBlockBytes = 1 << 16;

// Hands the list's bytes to take(bytes, n) in order, a block at a time,
// while it returns true. A regular file that shrank since it was measured
// ends where it ends now.
template <class Take>
void forEachListBlock(FileList& list, Take&& take) {
    if (list.stream == nullptr) {
        take(reinterpret_cast<const uint8_t*>(list.bytes.data()), list.bytes.size());
        return;
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[kListBlockBytes]);
    for (uint64_t left = list.size; left != 0;) {
        size_t want = size_t(std::min<uint64_t>(left, kListBlockBytes));
        size_t got = std::fread(block.get(), 1, want, list.stream);
        if (got != 0 && !take(static_cast<const uint8_t*>(block.get()), got)) return;
        if (got < want) return;
        left -= got;
    }
}

// Back to the list's first byte; false when a regular file cannot seek.
bool rewindFileList(FileList& list);

// Reads the list and scans every file it names through the list line
// `throughLine`, on `threads` threads (see pipeline/parallel_scan.h); on
// one thread, or when no thread of the pipeline starts, inline on this
// thread. Stops at the first file that cannot be opened or read and at the
// word store's first failure; on one thread the counters are then those at
// the failing word, on more the outcome asks for a replay on one thread.
ScanOutcome scanFileList(FileList& list, ScanState& state, unsigned threads = 1,
                         uint64_t throughLine = UINT64_MAX);

// The bytes that a scan on `threads` threads takes in one piece as it
// starts: the window of chunks, or on one thread its one chunk. Threads
// that the system will not start beside it only make the scan slower.
size_t scanRoomBytes(unsigned threads);

}  // namespace quorvander

// The scan: every path of the file list, every byte of every listed file,
// through the tokenizer into the word store.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scan/block_reader.h"
#include "scan/progress.h"
#include "store/run_counters.h"
#include "scan/tokenizer.h"
#include "store/arena.h"
#include "store/tree_method.h"
#include "store/walk_stack.h"

namespace quorvander {

constexpr uint32_t kLongestPath = 255;

// Why a scan stopped. Every stop but Done ends the run; the driver reports it.
enum class ScanStop { Done, CantOpen, CantRead, PoolExhausted, PathOverflow, NoMemory };

struct ScanOutcome {
    ScanStop stop = ScanStop::Done;
    std::string path;  // the listed file, for CantOpen and CantRead
};

// What the scan works on for the whole run.
struct ScanState {
    TreeMethod treeMethod;
    FILE* log;
    FILE* console;
    RunCounters& counters;
    WordArena& arena;
    WalkStack& stack;
    ReadBuffer& buffer;
    Spinner spinner;
    WordBuffer word;
    CurrentFile file;
    // Console lines of the scan (size and progress lines) shown so far, and
    // how many of the next ones are to be passed over because they are on
    // the console already (a scan that is run again from the start).
    uint64_t linesShown = 0;
    uint64_t linesToPassOver = 0;
};

// The size line of a listed file that has just been opened.
void showSizeLine(ScanState& state, uint64_t size);

// A progress line for `counters`; `position` and `size` are the current file's.
void showProgressLine(ScanState& state, ProgressForm form, const RunCounters& counters,
                      uint64_t position, uint64_t size);

// Splits file-list bytes into paths: LF ends a line, CR is dropped
// wherever it stands, lines of 1 to 255 characters name a file, and a last
// line without LF is not taken. Calls onPath(path) for every path.
class ListLineReader {
public:
    template <class OnPath>
    void take(uint8_t b, OnPath&& onPath) {
        if (b == '\n') {
            if (length_ >= 1 && length_ <= kLongestPath) {
                text_[length_] = '\0';
                onPath(text_);
            }
            length_ = 0;
        } else if (b != '\r') {
            if (length_ < kLongestPath) text_[length_] = char(b);
            if (length_ <= kLongestPath) ++length_;
        }
    }

private:
    char text_[kLongestPath + 1] = {};
    uint32_t length_ = 0;
};

// Reads `listSize` bytes of the list and scans every file it names, on
// this thread. Stops at the first file that cannot be opened or read and
// at the word store's first failure; the counters are then those at the
// failing word.
ScanOutcome scanFileList(FILE* list, uint64_t listSize, ScanState& state);

}  // namespace quorvander

// The scan: every path of the file list, every byte of every listed file,
// through the tokenizer into the word store.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/run_config.h"
#include "scan/block_reader.h"
#include "scan/progress.h"
#include "scan/run_counters.h"
#include "scan/tokenizer.h"
#include "store/arena.h"
#include "store/walk_stack.h"

namespace quorvander {

constexpr uint32_t kLongestPath = 255;

// What the scan works on for the whole run.
struct ScanState {
    const RunConfig& config;
    FILE* log;
    FILE* console;
    RunCounters& counters;
    WordArena& arena;
    WalkStack& stack;
    ReadBuffer& buffer;
    Spinner spinner;
    WordBuffer word;
    CurrentFile file;
};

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

// Reads `listSize` bytes of the list and scans every file it names.
// Ends the process on a file that cannot be opened or read and on the
// word store's failures.
void scanFileList(FILE* list, uint64_t listSize, ScanState& state);

// Opens, measures, scans and closes one listed file.
void scanFile(const char* path, ScanState& state);

}  // namespace quorvander

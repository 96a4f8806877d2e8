// Reads the unsorted word list back into one block and points at its lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quorvander {

// The text is followed by this many zero bytes: the sorted write reads 32
// bytes from any line's start.
constexpr size_t kWordReadAhead = 32;

// Owns its two blocks.
struct LoadedWordList {
    LoadedWordList() = default;
    ~LoadedWordList() {
        std::free(text);
        std::free(words);
    }
    LoadedWordList(const LoadedWordList&) = delete;
    LoadedWordList& operator=(const LoadedWordList&) = delete;

    char* text = nullptr;    // the file as read, every line terminated in place, and kWordReadAhead zeros
    uint32_t size = 0;
    char** words = nullptr;  // the i-th points at the first byte of the i-th line
    uint32_t count = 0;
    int error = 0;            // why the file could not be read
    uint64_t refusedBytes = 0;  // the allocation that was refused
};

enum class LoadStatus { Loaded, CantRead, TextNotAllocated, PointersNotAllocated };

// The number of lines: LFs, plus one if bytes follow the last LF.
uint32_t countLines(const char* text, size_t size);

// Terminates every line in place and stores at most `capacity` line
// starts; returns how many were stored. A line's last byte before its LF
// (its CR) becomes the terminator; an empty line's LF does. Nothing
// outside text[0 .. size-1] is read or written.
uint32_t fillLines(char* text, size_t size, char** words, uint32_t capacity);

// Loads the whole of `stream`, a file open for reading, from its start.
LoadStatus loadwordlist(FILE* console, FILE* stream, LoadedWordList& list);

}  // namespace quorvander

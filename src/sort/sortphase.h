// The last phase: release the arena, reload the word list, sort it with the
// chosen method, rewrite it and close the run's log record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "store/arena.h"

namespace quorvander {

enum class SortMethod { A, B, C, D };

// "A"/"a" .. "C"/"c" select A .. C; every other letter, and none, select D.
SortMethod sortMethodOf(char letter);

using RunSort = void (*)(char** words, int n);

// Sorts each first-letter group a..z with `runSort`, printing a pass line each.
void x26sort(FILE* console, char** words, uint32_t count, RunSort runSort);

// Sorts the words with `method`, printing its heading and pass lines.
void sortWords(FILE* console, SortMethod method, char** words, uint32_t count);

// Writes each word and CR LF; false if any write failed.
bool writeSortedWords(FILE* out, char** words, uint32_t count);

struct SortPhaseInput {
    FILE* console;
    const char* outputPath;
    char sortLetter;
    time_t t1;
    WordArena& arena;
    FILE* output;  // the unsorted word list, still open
    FILE* log;     // still open
};

// Returns the run's exit code, or ends the process itself (-1) when the
// word list cannot be read back.
int sortphase(const SortPhaseInput& in);

}  // namespace quorvander

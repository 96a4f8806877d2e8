// The last phase: release the arena, reload the word list, sort it with the
// chosen method, rewrite it, put it in place and close the run's log record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>

#include "port/replacement.h"
#include "report/failure.h"
#include "report/log_record.h"
#include "store/arena.h"

namespace quorvander {

enum class SortMethod { A, B, C, D };

// "A"/"a" .. "C"/"c" select A .. C; every other letter, and none, select D.
SortMethod sortMethodOf(char letter);

using RunSort = void (*)(char** words, int n);

// The first-letter groups of a word list that the flush wrote letter by
// letter: group g (a..z) is words[begin[g], end[g]), empty for a letter
// without words.
struct LetterGroups {
    uint32_t begin[kLetters];
    uint32_t end[kLetters];
};
LetterGroups findLetterGroups(char* const* words, uint32_t count);

// Sorts the 26 groups with runSort and prints the pass line of each,
// "Sort pass 01/26 ...\r" to "Sort pass 26/26 ...\r", in order. The default
// sorts them one after another, each after its pass line.
using GroupRunner = std::function<void(FILE* console, char** words, const LetterGroups& groups,
                                       RunSort runSort)>;

// Sorts each first-letter group a..z with `runSort`, printing a pass line each.
void x26sort(FILE* console, char** words, uint32_t count, RunSort runSort,
             const GroupRunner& runner = {});

// Sorts the words with `method`, printing its heading and pass lines.
void sortWords(FILE* console, SortMethod method, char** words, uint32_t count,
               const GroupRunner& runner = {});

// The pass line of group g (0..25).
void showSortPass(FILE* console, int group);

// Writes each word and CR LF; 0, or why a write failed. Every word has
// kWordReadAhead readable bytes from its start (the reload pads its text).
int writeSortedWords(FILE* out, char** words, uint32_t count);

// Gives the arena's written pages back before the arena is freed; empty:
// the free gives them all back on the calling thread.
using ArenaRelease = std::function<void(WordArena& arena)>;

struct SortPhaseInput {
    FILE* console;
    const char* outputPath;  // OutFile as given
    char sortLetter;
    time_t t1;
    WordArena& arena;
    Replacement& output;  // the unsorted word list in its temporary file, still open
    LogRecord& log;
    GroupRunner groupRunner;  // empty: the groups of B and D one after another
    ArenaRelease releaseArena;
};

// None once the sorted list has replaced OutFile. A word list that cannot
// be read back (exit code -1) or held in memory is put in place unsorted,
// as the failure tells; every other failure leaves OutFile as it was.
Failure sortphase(const SortPhaseInput& in);

}  // namespace quorvander

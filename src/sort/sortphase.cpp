/*
 * Turns the unsorted word list left in the temporary file into the sorted output. The arena is
 * freed first, then the list is read into one text block, and pointers into that block are sorted
 * while the text itself stays still. The same temporary file is then emptied, rewritten in pointer
 * order and committed to the output path. Each step starts only if the one before succeeded, and
 * the first failure is returned at once. Until the file is emptied, it still holds a complete list
 * that can be kept unsorted; afterwards the list exists only in memory.
 */
#include "port/builtins.h"
#include "sort/sortphase.h"

#include "numtext/numtext.h"
#include "port/files.h"
#include "report/failure.h"
#include "report/run_report.h"
#include "report/word_writer.h"
#include "sort/mkqsort.h"
#include "sort/wordlist_loader.h"

#include <cerrno>
#include <cstring>

namespace quorvander {
namespace {

// RunSort has no depth parameter, so both wrappers compare from byte 0, although the words of a
// group already share their first letter.
void insertionRun(char** words, int n) { inssort(words, n, 0); }
void quicksortRun(char** words, int n) { mkqsort(words, n, 0); }

Failure writeFailure(const char* path, int error) {
    return Failure{.kind = FailureKind::CantWrite, .path = path, .error = error};
}

// A word list that cannot be sorted is put in place unsorted, as it is.
Failure keptUnsorted(const SortPhaseInput& in, Failure f) {
    // A commit that fails here goes into keepError and leaves `error` alone, so the reason for not
    // sorting survives beside it.
    f.keepError = in.output.commit();
    f.unsortedKept = f.keepError == 0;
    return f;
}

// The list could not be read back: the reason names the temporary file.
Failure keptUnreadable(const SortPhaseInput& in, Failure f, const LoadedWordList& list) {
    f.error = list.error;
    f.reasonPath = in.output.temporaryPath();
    f.exitCode = kExitUnsorted;
    return keptUnsorted(in, f);
}

// Reads the unsorted list back: None once it is loaded.
Failure reload(const SortPhaseInput& in, LoadedWordList& list) {
    Failure f{.path = in.outputPath};
    // The two allocation failures leave the switch by break because they share the ending below,
    // which reports the bytes refused: the file's size for the text, or, with 8-byte pointers,
    // 8,000,000 for a million lines.
    switch (loadwordlist(in.console, in.output.stream(), list)) {
        case LoadStatus::Loaded:
            return Failure{};
        case LoadStatus::CantRead:
            f.kind = FailureKind::CantRead;
            return keptUnreadable(in, f, list);
        case LoadStatus::TextNotAllocated:
            f.kind = FailureKind::TooLargeToSort;
            break;
        case LoadStatus::PointersNotAllocated:
            f.kind = FailureKind::NoMemory;
            break;
    }
    f.refusedBytes = list.refusedBytes;
    return keptUnsorted(in, f);
}

// Writes the sorted list into the temporary file and puts it in place.
Failure writeSorted(const SortPhaseInput& in, const LoadedWordList& list) {
    std::fputs("\nFlushing sorted words ...\n", in.console);
    // From here on a failure returns without a commit, since the temporary file may be empty or
    // hold only part of the list.
    if (int error = in.output.empty(); error != 0)
        return Failure{.kind = FailureKind::CantCreate, .path = in.outputPath, .error = error,
                       .reasonPath = in.output.temporaryPath()};
    if (int error = writeSortedWords(in.output.stream(), list.words, list.count); error != 0)
        return writeFailure(in.outputPath, error);
    // Finishing comes before the commit, so that an error found here keeps an incomplete list from
    // replacing the output.
    if (int error = in.output.finishWriting(); error != 0) return writeFailure(in.outputPath, error);
    if (int error = in.output.commit(); error != 0)
        return Failure{.kind = FailureKind::CantReplace, .path = in.outputPath, .error = error};
    return Failure{};
}

}  // namespace

SortMethod sortMethodOf(char letter) {
    switch (letter) {
        case 'A': case 'a': return SortMethod::A;
        case 'B': case 'b': return SortMethod::B;
        case 'C': case 'c': return SortMethod::C;
        default: return SortMethod::D;
    }
}

// One forward pass, which needs the words already grouped by first letter in the order a to z. For
// "axe", "ant", "cat" it gives a = [0, 2), b = [2, 2), c = [2, 3), and d to z = [3, 3). A word out
// of that order would stop the pass and leave every later group empty.
LetterGroups findLetterGroups(char* const* words, uint32_t count) {
    LetterGroups g;
    uint32_t start = 0;
    for (int group = 0; group < kLetters; ++group) {
        char letter = char('a' + group);
        uint32_t end = start;
        while (end < count && words[end][0] == letter) ++end;
        g.begin[group] = start;
        g.end[group] = end;
        start = end;
    }
    return g;
}

void showSortPass(FILE* console, int group) {
    NumberBuffer b;
    std::fprintf(console, "Sort pass %s/26 ...\r", zeroField(uint32_t(group + 1), b, kTwoDigitField));
}

void x26sort(FILE* console, char** words, uint32_t count, RunSort runSort,
             const GroupRunner& runner) {
    LetterGroups groups = findLetterGroups(words, count);
    // A runner replaces the whole loop below, so it must print the pass lines as well as sort.
    if (runner) {
        runner(console, words, groups, runSort);
        return;
    }
    for (int g = 0; g < kLetters; ++g) {
        // Printed for empty groups too, so the count runs through all 26.
        showSortPass(console, g);
        if (groups.end[g] > groups.begin[g])
            runSort(words + groups.begin[g], int(groups.end[g] - groups.begin[g]));
    }
}

void sortWords(FILE* console, SortMethod method, char** words, uint32_t count,
               const GroupRunner& runner) {
    // A and C sort the list as a whole and ignore the runner. The headings of B and D end in a
    // line feed because the pass lines return to the start of their line and would overwrite the
    // heading.
    switch (method) {
        case SortMethod::A:
            std::fputs("Sorting(with 'InsertionSort') ...", console);
            inssort(words, int(count), 0);
            break;
        case SortMethod::B:
            std::fputs("Sorting(with 'InsertionX26Sort') ...\n", console);
            x26sort(console, words, count, insertionRun, runner);
            break;
        case SortMethod::C:
            std::fputs("Sorting(with 'MultiKeyQuickSortSort' by J. Bentley and R. Sedgewick) ...",
                       console);
            mkqsort(words, int(count), 0);
            break;
        case SortMethod::D:
            std::fputs("Sorting(with 'MultiKeyQuickSortX26Sort' by J. Bentley and R. Sedgewick) "
                       "...\n", console);
            x26sort(console, words, count, quicksortRun, runner);
            break;
    }
}

namespace {

// The length of a word whose 32 bytes from its start are readable: where
// its terminator is among them, or else strlen's.
uint32_t wordLength(const char* word) {
#if defined(QUORVANDER_SSE2)
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16));
    // The lowest bit counts because bytes after the terminator belong to the following lines:
    // "cat" has its first zero at byte 3, so its length is 3.
    uint32_t ends = zeroBytes32(lo, hi);
    if (ends != 0) return lowestSetBit(ends);
#endif
    // Reached with SSE2 only when the first 32 bytes hold no zero, that is, for a line of 32 bytes
    // or more.
    return uint32_t(std::strlen(word));
}

}  // namespace

int writeSortedWords(FILE* out, char** words, uint32_t count) {
    // The 32-byte loads of wordLength may run past the last word; the zeros that the loader puts
    // after the text keep them inside the block.
    static_assert(kWordReadAhead >= 32);
    WordWriter writer(out);
    // Sorted, the words lie all over the text: each is asked for a few words ahead.
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = 0; i < count; ++i) {
        // The bound keeps the look-ahead inside the pointer array: of 20 words, only the first 4
        // steps prefetch.
        if (i + kAhead < count) prefetchLine(words[i + kAhead]);
        uint32_t length = wordLength(words[i]);
        if (length < 32) writer.line32(words[i], length);
        else writer.line(words[i], length);
    }
    // The loop doesn't test the writer, so a failed write is reported only here, after the last
    // word.
    return writer.finish() ? 0 : writer.error();
}

Failure sortphase(const SortPhaseInput& in) {
    FILE* console = in.console;
    NumberBuffer a;
    std::fprintf(console, "Deallocated memory in MB: %s\n", plainText(in.arena.allocatedMB, a));
    // The hook runs before arenaFree, which clears the block pointer it would need. Both come
    // before the reload, so that the arena and the loaded list are not held at the same time.
    if (in.releaseArena) in.releaseArena(in.arena);
    arenaFree(in.arena);
    if (int error = in.output.rewindForReading(); error != 0) return writeFailure(in.outputPath, error);

    // Its destructor frees the text and the pointers on every return below.
    LoadedWordList list;
    if (Failure f = reload(in, list); f.kind != FailureKind::None) return f;
    sortWords(console, sortMethodOf(in.sortLetter), list.words, list.count, in.groupRunner);
    if (Failure f = writeSorted(in, list); f.kind != FailureKind::None) return f;

    // Reached only after the commit, so the time includes reading and writing the list, and a
    // failed phase prints and logs no time.
    time_t t2 = secondsAfter(in.t1);
    const char* seconds = plainText(uint64_t(t2 - in.t1), a);
    std::fprintf(console, "Time for sorting unsorted wordlist: %s second(s)\n", seconds);
    in.log.print("Time for sorting unsorted wordlist: %s second(s)\n\n", seconds);
    return Failure{};
}

}  // namespace quorvander

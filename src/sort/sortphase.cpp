#include "sort/sortphase.h"

#include "numtext/numtext.h"
#include "port/files.h"
#include "port/interrupts.h"
#include "report/run_report.h"
#include "report/word_writer.h"
#include "sort/mkqsort.h"
#include "sort/wordlist_loader.h"

#include <cerrno>
#include <cstring>

namespace quorvander {
namespace {

void insertionRun(char** words, int n) { inssort(words, n, 0); }
void quicksortRun(char** words, int n) { mkqsort(words, n, 0); }

int failWrite(FILE* console, const char* path) {
    int error = errno;
    std::fprintf(console, "Quorvander: Can't write file %s \n", path);
    writeReason(console, "write", path, error);
    return 1;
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

LetterGroups findLetterGroups(char* const* words, uint32_t count) {
    LetterGroups g;
    uint32_t start = 0;
    for (int group = 0; group < 26; ++group) {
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
    if (runner) {
        runner(console, words, groups, runSort);
        return;
    }
    for (int g = 0; g < 26; ++g) {
        showSortPass(console, g);
        if (groups.end[g] > groups.begin[g])
            runSort(words + groups.begin[g], int(groups.end[g] - groups.begin[g]));
    }
}

void sortWords(FILE* console, SortMethod method, char** words, uint32_t count,
               const GroupRunner& runner) {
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

bool writeSortedWords(FILE* out, char** words, uint32_t count) {
    WordWriter writer(out);
    for (uint32_t i = 0; i < count; ++i) writer.line(words[i], uint32_t(std::strlen(words[i])));
    return writer.finish();
}

int sortphase(const SortPhaseInput& in) {
    FILE* console = in.console;
    NumberBuffer a;
    std::fprintf(console, "Deallocated memory in MB: %s\n", plainText(in.arena.allocatedMB, a));
    arenaFree(in.arena);
    if (std::fclose(in.output) != 0) return failWrite(console, in.outputPath);
    // The log stays open, its record held, until the record is complete.

    LoadedWordList list;
    LoadStatus status = loadwordlist(console, in.outputPath, list);
    if (status == LoadStatus::CantOpen || status == LoadStatus::CantRead) {
        bool open = status == LoadStatus::CantOpen;
        std::fprintf(console, "Quorvander: %s %s \n", open ? "Can't open file" : "Can't read file",
                     in.outputPath);
        writeReason(console, open ? "open" : "read", in.outputPath, list.error);
        return -1;
    }
    if (status == LoadStatus::TextNotAllocated) {
        std::fputs("Quorvander: Input file too large, wordlist remains unsorted!\n", console);
        return 1;
    }
    if (status == LoadStatus::PointersNotAllocated) return 1;

    sortWords(console, sortMethodOf(in.sortLetter), list.words, list.count, in.groupRunner);
    std::fputs("\nFlushing sorted words ...\n", console);
    OpenedStream created = createRemovableFile(in.outputPath);
    FILE* out = created.stream;
    if (out == nullptr) {
        std::fprintf(console, "Quorvander: Can't create file %s \n", in.outputPath);
        writeReason(console, "create", in.outputPath, created.error);
        return 1;
    }
    if (!writeSortedWords(out, list.words, list.count)) return failWrite(console, in.outputPath);
    disarmInterruptCleanup();  // the word list is complete

    time_t t2 = secondsAfter(in.t1);
    const char* seconds = plainText(uint64_t(t2 - in.t1), a);
    std::fprintf(console, "Time for sorting unsorted wordlist: %s second(s)\n", seconds);
    std::fprintf(in.log, "Time for sorting unsorted wordlist: %s second(s)\n\n", seconds);
    bool logFailed = std::fflush(in.log) != 0 || std::ferror(in.log) != 0;
    if (std::fclose(in.log) != 0) logFailed = true;
    if (logFailed) {
        int error = errno;
        std::fputs("Quorvander: Can't write file Quorvander.LOG.\n", console);
        writeReason(console, "write", "Quorvander.LOG", error);
        return 1;
    }
    std::fputs("Quorvander: Done.\n", console);
    return 0;
}

}  // namespace quorvander

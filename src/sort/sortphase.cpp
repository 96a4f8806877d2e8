#include "sort/sortphase.h"

#include "numtext/numtext.h"
#include "port/files.h"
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

int failWrite(FILE* console, const char* path, int error) {
    std::fprintf(console, "Quorvander: Can't write file %s \n", path);
    writeReason(console, "write", path, error);
    return 1;
}

// A word list that cannot be sorted is put in place unsorted, as it is.
int keepUnsorted(const SortPhaseInput& in, int code) {
    int error = in.output.commit();
    if (error != 0) writeReason(in.console, "replace", in.outputPath, error);
    else writeNote(in.console, "'%s' holds the whole word list, unsorted", in.outputPath);
    return code;
}

// Reads the unsorted list back; 0 when it is loaded, else the exit code.
int reload(const SortPhaseInput& in, LoadedWordList& list) {
    FILE* console = in.console;
    const char* temporary = in.output.temporaryPath().c_str();
    LoadStatus status = loadwordlist(console, temporary, list);
    if (status == LoadStatus::CantOpen || status == LoadStatus::CantRead) {
        bool open = status == LoadStatus::CantOpen;
        std::fprintf(console, "Quorvander: %s %s \n", open ? "Can't open file" : "Can't read file",
                     in.outputPath);
        writeReason(console, open ? "open" : "read", temporary, list.error);
        return keepUnsorted(in, -1);
    }
    if (status == LoadStatus::TextNotAllocated || status == LoadStatus::PointersNotAllocated) {
        if (status == LoadStatus::TextNotAllocated)
            std::fputs("Quorvander: Input file too large, wordlist remains unsorted!\n", console);
        NumberBuffer bytes;
        writeNote(console, "the system refused %s bytes to sort the word list in",
                  commaText(list.refusedBytes, bytes));
        return keepUnsorted(in, 1);
    }
    return 0;
}

// Writes the sorted list into the temporary file and puts it in place.
int writeSorted(const SortPhaseInput& in, const LoadedWordList& list) {
    FILE* console = in.console;
    std::fputs("\nFlushing sorted words ...\n", console);
    if (int error = in.output.reopen(); error != 0) {
        std::fprintf(console, "Quorvander: Can't create file %s \n", in.outputPath);
        writeReason(console, "create", in.output.temporaryPath().c_str(), error);
        return 1;
    }
    if (int error = writeSortedWords(in.output.stream(), list.words, list.count); error != 0)
        return failWrite(console, in.outputPath, error);
    if (int error = in.output.closeStream(); error != 0) return failWrite(console, in.outputPath, error);
    if (int error = in.output.commit(); error != 0) {
        std::fprintf(console, "Quorvander: Can't create file %s \n", in.outputPath);
        writeReason(console, "replace", in.outputPath, error);
        return 1;
    }
    return 0;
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

int writeSortedWords(FILE* out, char** words, uint32_t count) {
    WordWriter writer(out);
    for (uint32_t i = 0; i < count; ++i) writer.line(words[i], uint32_t(std::strlen(words[i])));
    return writer.finish() ? 0 : writer.error();
}

int sortphase(const SortPhaseInput& in) {
    FILE* console = in.console;
    NumberBuffer a;
    std::fprintf(console, "Deallocated memory in MB: %s\n", plainText(in.arena.allocatedMB, a));
    arenaFree(in.arena);
    if (int error = in.output.closeStream(); error != 0) return failWrite(console, in.outputPath, error);

    LoadedWordList list;
    if (int code = reload(in, list); code != 0) return code;
    sortWords(console, sortMethodOf(in.sortLetter), list.words, list.count, in.groupRunner);
    if (int code = writeSorted(in, list); code != 0) return code;

    time_t t2 = secondsAfter(in.t1);
    const char* seconds = plainText(uint64_t(t2 - in.t1), a);
    std::fprintf(console, "Time for sorting unsorted wordlist: %s second(s)\n", seconds);
    in.log.print("Time for sorting unsorted wordlist: %s second(s)\n\n", seconds);
    return 0;
}

}  // namespace quorvander

// Quorvander: builds the sorted word list of the files named in a file list.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "driver/cli.h"
#include "numtext/numtext.h"
#include "report/flush.h"
#include "report/run_report.h"
#include "scan/platform.h"
#include "scan/scan.h"
#include "sort/sortphase.h"
#include "store/arena.h"

using namespace quorvander;

namespace {

[[noreturn]] void fail(FILE* console, const char* line) {
    std::fputs(line, console);
    std::exit(1);
}

FILE* openFileList(FILE* console, const char* path, uint64_t& size) {
    OpenedFile list = openRegularFile(path);
    if (list.stream == nullptr) {
        std::fprintf(console, "Quorvander: Can't open file %s \n", path);
        std::exit(1);
    }
    size = uint64_t(list.size);
    NumberBuffer b;
    std::fprintf(console, "Size of input file with files for Quorvandering: %s\n", plainText(size, b));
    std::fflush(console);
    return list.stream;
}

void createArena(FILE* console, FILE* log, WordArena& arena, uint32_t kb) {
    arenaComputeSizes(arena, kb);
    if (!arenaAllocate(arena)) fail(console, "Quorvander: Needed memory allocation denied!\n\n");
    writeLogHeader(log);
    NumberBuffer b;
    std::fprintf(console, "Allocated memory in MB: %s\n", plainText(arena.allocatedMB, b));
}

int run(int n, const char* const* params) {
    FILE* console = stdout;
    uint64_t listSize = 0;
    FILE* list = openFileList(console, params[0], listSize);
    FILE* log = std::fopen("Quorvander.LOG", "a+");
    if (log == nullptr) fail(console, "Quorvander: Can't open file Quorvander.LOG.\n");

    ParsedArguments parsed = parseArguments(n, params);
    if (parsed.memory == MemoryParameter::TooLarge)
        fail(console, "Quorvander: BufferSize too large, the maximum is 10506!\n");
    const RunConfig& config = parsed.config;

    WordArena arena;
    createArena(console, log, arena, uint32_t(config.memoryPerLetterKB));
    auto stack = makeWalkStack();
    auto buffer = std::make_unique<ReadBuffer>();
    RunCounters counters;

    time_t t0 = std::time(nullptr);
    ScanState scan{config, log, console, counters, arena, *stack, *buffer, {}, {}, {}};
    scanFileList(list, listSize, scan);

    FlushTotals flush;
    ForestStats forest;
    FILE* output = flushUnsortedWords(console, arena, config.treeMethod, config.outputPath.c_str(),
                                      *stack, flush, forest);
    if (config.treeMethod == TreeMethod::X && !dumpTallestTree(log, arena, forest, *stack)) {
        std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
        std::exit(13);
    }
    time_t t1 = writeRunReport(console, log, RunReportInput{counters, config, flush, forest, arena}, t0);
    return sortphase(SortPhaseInput{console, config.outputPath.c_str(), config.sortLetter, t1, arena,
                                    output, log});
}

}  // namespace

int main(int argc, char** argv) {
    printBanner(stdout);
    int n = argc - 1;
    if (n < 2 || n > 5) {
        printUsage(stdout);
        return 1;
    }
    return run(n, argv + 1);
}

// Quorvander: builds the sorted word list of the files named in a file list.
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <ctime>

#include "driver/cli.h"
#include "numtext/numtext.h"
#include "pipeline/pipeline.h"
#include "port/arguments.h"
#include "port/files.h"
#include "port/interrupts.h"
#include "port/processors.h"
#include "report/flush.h"
#include "report/run_report.h"
#include "scan/scan.h"
#include "sort/sortphase.h"
#include "store/arena.h"

using namespace quorvander;

namespace {

constexpr size_t kLogRecordBytes = 8 << 20;  // far more than a record, its tallest tree included

int fail(FILE* console, const char* line) {
    std::fputs(line, console);
    return 1;
}

// Opens the list and shows its size: a stream without one (standard input,
// a pipe) is read to its end first and its size is the bytes read.
bool openAndMeasureList(FILE* console, const char* path, FileList& list) {
    OpenedFile opened = openFileList(path);
    int error = opened.error;
    bool usable = opened.stream != nullptr;
    if (usable && opened.size < 0) {
        usable = readListToEnd(opened.stream, list, error);
    } else if (usable) {
        list.stream = opened.stream;
        list.size = uint64_t(opened.size);
    }
    if (!usable) {
        std::fprintf(console, "Quorvander: Can't open file %s \n", path);
        writeReason(console, opened.stream == nullptr ? "open" : "read", path, error);
        return false;
    }
    NumberBuffer b;
    std::fprintf(console, "Size of input file with files for Quorvandering: %s\n", plainText(list.size, b));
    return true;
}

bool createArena(FILE* console, FILE* log, WordArena& arena, uint32_t kb) {
    arenaComputeSizes(arena, kb);
    if (!arenaAllocate(arena)) return false;
    writeLogHeader(log);
    NumberBuffer b;
    std::fprintf(console, "Allocated memory in MB: %s\n", plainText(arena.allocatedMB, b));
    return true;
}

// The one place where a scan that stopped is reported; returns the exit code.
int reportScanStop(FILE* console, FILE* log, const ScanOutcome& outcome, const ScanState& scan,
                   const ReportSettings& settings) {
    switch (outcome.stop) {
        case ScanStop::Done:
            return 0;
        case ScanStop::CantOpen:
            std::fprintf(console, "Quorvander: Can't open file %s \n", outcome.path.c_str());
            writeReason(console, "open", outcome.path.c_str(), outcome.error);
            return 1;
        case ScanStop::LineTooLong:
            std::fprintf(console, "Quorvander: Can't open file %s \n", outcome.path.c_str());
            std::fflush(console);
            std::fprintf(stderr, "Quorvander: line %llu of '%s' is longer than 255 characters\n",
                         static_cast<unsigned long long>(outcome.line), settings.listPath);
            return 1;
        case ScanStop::CantRead:
            std::fprintf(console, "Quorvander: Can't read file %s \n", outcome.path.c_str());
            writeReason(console, "read", outcome.path.c_str(), outcome.error);
            return 1;
        case ScanStop::PoolExhausted:
            writeFailureReport(console, log, scan.counters, settings, scan.arena);
            return 1;
        case ScanStop::PathOverflow:
            std::fputs("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n", console);
            return 13;
        case ScanStop::NoMemory:
            std::fputs("Quorvander: Needed memory allocation denied!\n\n", console);
            return 1;
    }
    return 1;
}

// The flush phase: creates the output file ("wb+") and writes every word to
// it, leaving it open in `output`. Returns the exit code of a failure, or 0.
int flushUnsortedWords(FILE* console, WordArena& arena, const RunConfig& config, unsigned threads,
                       WalkStack& stack, FlushTotals& flush, ForestStats& forest, FILE*& output) {
    const char* path = config.outputPath.c_str();
    std::fputs("Flushing unsorted words ...\n", console);
    // Armed before the create: once it has begun, a list that was there is
    // gone all the same, and an interrupt must not find the new file unarmed.
    armInterruptCleanup(path);
    OpenedStream created = createRemovableFile(path);
    output = created.stream;
    if (output == nullptr) {
        std::fprintf(console, "Quorvander: Can't create file %s \n", path);
        writeReason(console, "create", path, created.error);
        return 1;
    }
    WordWriter writer(output);
    FlushStatus status =
        threads == 1 ? writeUnsortedWords(arena, config.treeMethod, stack, writer, flush, forest)
                     : writeUnsortedWordsInParallel(arena, config.treeMethod, writer, flush, forest,
                                                    threads);
    bool written = writer.finish();
    int writeError = writer.error();
    if (status == FlushStatus::BstOverflow) {
        std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
        return 13;
    }
    if (status == FlushStatus::BtreeOverflow) {
        std::fputs("\nQuorvander: Failure! B-tree simulated stack overflow, too high B-tree!\n",
                   console);
        return 13;
    }
    if (!written) {
        std::fprintf(console, "Quorvander: Can't write file %s \n", path);
        writeReason(console, "write", path, writeError);
        return 1;
    }
    return 0;
}

int run(int n, const char* const* params, unsigned threads) {
    FILE* console = stdout;
    FileList list;
    if (!openAndMeasureList(console, params[0], list)) return 1;
    OpenedStream opened = openStream("Quorvander.LOG", "a+");
    FILE* log = opened.stream;
    if (log == nullptr) {
        fail(console, "Quorvander: Can't open file Quorvander.LOG.\n");
        writeReason(console, "open", "Quorvander.LOG", opened.error);
        return 1;
    }
    // The record is held until the run ends or fails and then appended in
    // one write, so that runs in one folder never mix their records.
    // The buffer outlives the run: the stream is flushed when the process ends.
    static char logRecord[kLogRecordBytes];
    std::setvbuf(log, logRecord, _IOFBF, sizeof logRecord);

    ParsedArguments parsed = parseArguments(n, params);
    if (parsed.memory == MemoryParameter::TooLarge)
        return fail(console, "Quorvander: BufferSize too large, the maximum is 10506!\n");
    const RunConfig& config = parsed.config;

    WordArena arena;
    if (!createArena(console, log, arena, uint32_t(config.memoryPerLetterKB)))
        return fail(console, "Quorvander: Needed memory allocation denied!\n\n");
    auto stack = makeWalkStack();
    auto buffer = std::make_unique<ReadBuffer>();
    RunCounters counters;

    time_t t0 = std::time(nullptr);
    ScanState scan{config.treeMethod, log, console, counters, arena, *stack, *buffer, {}, {}, {}};
    ScanOutcome scanned = threads == 1 ? scanFileList(list, scan)
                                       : scanFileListInParallel(list, scan, threads);
    const ReportSettings settings{config.listPath.c_str(), config.memoryPerLetterKB, config.treeMethod};
    if (scanned.stop != ScanStop::Done) return reportScanStop(console, log, scanned, scan, settings);
    if (counters.files == 0) {
        std::fflush(console);
        std::fputs("Quorvander: the list names no file\n", stderr);
    }

    std::fflush(console);
    FlushTotals flush;
    ForestStats forest;
    FILE* output = nullptr;
    int failed = flushUnsortedWords(console, arena, config, threads, *stack, flush, forest, output);
    if (failed != 0) return failed;
    if (config.treeMethod == TreeMethod::X && !dumpTallestTree(log, arena, forest, *stack)) {
        std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
        return 13;
    }
    time_t t1 = writeRunReport(console, log, RunReportInput{counters, settings, flush, forest, arena}, t0);
    std::fflush(console);
    GroupRunner groupRunner = threads == 1 ? GroupRunner{} : parallelGroupRunner(threads);
    return sortphase(SortPhaseInput{console, config.outputPath.c_str(), config.sortLetter, t1, arena,
                                    output, log, groupRunner});
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output gets a buffer of its own on every system (a Windows
    // console stream has none), and the flusher shows it while the run goes on.
    static char consoleBuffer[1 << 16];
    std::setvbuf(stdout, consoleBuffer, _IOFBF, sizeof consoleBuffer);
    ConsoleFlusher flusher(stdout);
    installInterruptCleanup();

    std::vector<std::string> arguments = programArguments(argc, argv);
    std::vector<const char*> params;
    for (const std::string& argument : arguments) params.push_back(argument.c_str());
    int n = int(params.size());
    if (n == 1 && std::strcmp(params[0], "--version") == 0) {
        printVersion(stdout);
        return 0;
    }
    printBanner(stdout);
    if (n == 1 && std::strcmp(params[0], "--help") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (n < 2 || n > 5) {
        printUsage(stdout);
        return 1;
    }
    unsigned threads = threadsFromSetting(std::getenv("QUORVANDER_THREADS"), availableProcessors());
    if (threads == 0) {
        std::fputs("Quorvander: QUORVANDER_THREADS must be a whole number from 1 to 1024!\n", stdout);
        return 1;
    }
    return run(n, params.data(), threads);
}

// Quorvander: builds the sorted word list of the files named in a file list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/advice.h"
#include "driver/cli.h"
#include "numtext/numtext.h"
#include "pipeline/pipeline.h"
#include "port/arguments.h"
#include "port/files.h"
#include "port/interrupts.h"
#include "port/log_file.h"
#include "port/processors.h"
#include "port/replacement.h"
#include "report/flush.h"
#include "report/log_record.h"
#include "report/run_report.h"
#include "scan/scan.h"
#include "sort/sortphase.h"
#include "store/arena.h"

using namespace quorvander;

namespace {

constexpr const char* kLogName = "Quorvander.LOG";

// What the run holds from its start to its end: the list, the log and the
// record that goes into the log when the run ends or fails.
struct RunFiles {
    FileList list;
    FileIdentity listIdentity;
    LogFile log;
    LogRecord record;
};

int fail(FILE* console, const char* line) {
    std::fputs(line, console);
    return 1;
}

bool startsWithUtf16Mark(FileList& list) {
    unsigned char mark[2] = {};
    if (list.stream == nullptr) {
        if (list.bytes.size() < 2) return false;
        std::memcpy(mark, list.bytes.data(), 2);
    } else {
        size_t got = std::fread(mark, 1, 2, list.stream);
        if (!rewindFileList(list) || got < 2) return false;
    }
    return (mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF);
}

// Opens the list and shows its size: a stream without one (standard input,
// a pipe) is read to its end first and its size is the bytes read.
bool openAndMeasureList(FILE* console, const char* path, RunFiles& files) {
    FileList& list = files.list;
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
    files.listIdentity = opened.identity;
    NumberBuffer b;
    std::fprintf(console, "Size of input file with files for Quorvandering: %s\n", plainText(list.size, b));
    if (startsWithUtf16Mark(list)) adviseUtf16List(console, path);
    return true;
}

bool createArena(FILE* console, LogRecord& record, WordArena& arena, uint32_t kb) {
    arenaComputeSizes(arena, kb);
    if (!arenaAllocate(arena)) return false;
    writeLogHeader(record);
    NumberBuffer b;
    std::fprintf(console, "Allocated memory in MB: %s\n", plainText(arena.allocatedMB, b));
    return true;
}

// The one place where a scan that stopped is reported; returns the exit code.
int reportScanStop(FILE* console, LogRecord& record, const ScanOutcome& outcome, const ScanState& scan,
                   const ReportSettings& settings) {
    // A CantRead without a path is the list's own: it could not be read again.
    const char* path = outcome.path.empty() ? settings.listPath : outcome.path.c_str();
    switch (outcome.stop) {
        case ScanStop::Done:
            return 0;
        case ScanStop::CantOpen:
            std::fprintf(console, "Quorvander: Can't open file %s \n", path);
            writeReason(console, "open", path, outcome.error);
            adviseRelativePath(console, path);
            return 1;
        case ScanStop::LineTooLong:
            std::fprintf(console, "Quorvander: Can't open file %s \n", path);
            writeNote(console, "line %llu of '%s' is longer than 255 characters",
                      static_cast<unsigned long long>(outcome.line), settings.listPath);
            return 1;
        case ScanStop::CantRead:
            std::fprintf(console, "Quorvander: Can't read file %s \n", path);
            writeReason(console, "read", path, outcome.error);
            return 1;
        case ScanStop::PoolExhausted:
            writeFailureReport(console, record, scan.counters, settings, scan.arena);
            adviseFullPool(console, outcome, uint32_t(settings.memoryPerLetterKB), settings.treeMethod);
            return 1;
        case ScanStop::PathOverflow:
            std::fputs("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n", console);
            return 13;
        case ScanStop::NoMemory:
            std::fputs("Quorvander: Needed memory allocation denied!\n\n", console);
            adviseRefusedMemory(console, "scanning");
            return 1;
    }
    return 1;
}

// Why the file at `target` may not take the word list's place, or nullptr:
// it is a file that this run reads or writes.
const char* fileOfTheRun(const OutputTarget& target, const RunFiles& files, const ScanState& scan) {
    if (!target.exists) return nullptr;
    const FileIdentity& it = target.identity;
    if (sameFile(it, files.listIdentity)) return "it is the file list";
    if (sameFile(it, files.log.identity())) return "it is the log, Quorvander.LOG";
    if (scan.outputListed && sameFile(it, scan.output)) return "it is a file of the list";
    if (sameFile(it, identityOf(stdout)) || sameFile(it, identityOf(stderr)))
        return "it is where the console output goes";
    return nullptr;
}

// Makes the temporary file that the word list is written into, once the
// output path is known to take a word list. Returns the exit code of a
// refusal, or 0.
int createOutput(FILE* console, const char* path, const RunFiles& files, const ScanState& scan,
                 Replacement& output) {
    OutputTarget target;
    int error = examineOutput(path, target);
    const char* refusal = error == 0 ? fileOfTheRun(target, files, scan) : nullptr;
    if (error == 0 && refusal == nullptr) error = output.create(target, "Quorvander", path);
    if (error == 0 && refusal == nullptr) return 0;
    std::fprintf(console, "Quorvander: Can't create file %s \n", path);
    if (refusal != nullptr) writeNote(console, "cannot create '%s': %s", path, refusal);
    else writeReason(console, "create", path, error);
    return 1;
}

// The flush phase: every word into the temporary file, which stays open in
// `output`. Returns the exit code of a failure, or 0.
int flushUnsortedWords(FILE* console, const RunFiles& files, const ScanState& scan, const RunConfig& config,
                       unsigned threads, FlushTotals& flush, ForestStats& forest, Replacement& output) {
    const char* path = config.outputPath.c_str();
    std::fputs("Flushing unsorted words ...\n", console);
    if (int refused = createOutput(console, path, files, scan, output); refused != 0) return refused;
    WordWriter writer(output.stream());
    FlushStatus status = threads == 1
        ? writeUnsortedWords(scan.arena, config.treeMethod, scan.stack, writer, flush, forest)
        : writeUnsortedWordsInParallel(scan.arena, config.treeMethod, writer, flush, forest, threads);
    bool written = writer.finish();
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
        writeReason(console, "write", path, writer.error());
        return 1;
    }
    return 0;
}

// Every phase from the arena to the sorted word list in place; returns the
// exit code. Until the word list replaces OutFile, `output` holds it under
// its temporary name and removes it when the run fails.
int runPhases(int n, const char* const* params, unsigned threads, RunFiles& files) {
    FILE* console = stdout;
    ParsedArguments parsed = parseArguments(n, params);
    if (parsed.memory == MemoryParameter::TooLarge)
        return fail(console, "Quorvander: BufferSize too large, the maximum is 10506!\n");
    for (const std::string& line : unknownMethodLetters(n, params)) writeNote(console, "%s", line.c_str());
    const RunConfig& config = parsed.config;
    const uint32_t kb = uint32_t(config.memoryPerLetterKB);

    WordArena arena;
    if (!createArena(console, files.record, arena, kb)) {
        fail(console, "Quorvander: Needed memory allocation denied!\n\n");
        adviseRefusedArena(console, kb);
        return 1;
    }
    // The sort phase frees the block before it reloads the list; a run
    // that ends sooner frees it here.
    struct FreeArena {
        WordArena& arena;
        ~FreeArena() { arenaFree(arena); }
    } freeArena{arena};
    auto stack = makeWalkStack();
    auto buffer = std::make_unique<ReadBuffer>();
    RunCounters counters;

    time_t t0 = std::time(nullptr);
    ScanState scan{.treeMethod = config.treeMethod, .log = nullptr, .console = console, .counters = counters,
                   .arena = arena, .stack = *stack, .buffer = *buffer,
                   .output = identityOfPath(config.outputPath.c_str())};
    ScanOutcome scanned = threads == 1 ? scanFileList(files.list, scan)
                                       : scanFileListInParallel(files.list, scan, threads);
    const ReportSettings settings{config.listPath.c_str(), config.memoryPerLetterKB, config.treeMethod};
    if (scanned.stop != ScanStop::Done) return reportScanStop(console, files.record, scanned, scan, settings);
    if (counters.files == 0) writeNote(console, "the list names no file");

    std::fflush(console);
    FlushTotals flush;
    ForestStats forest;
    Replacement output;
    int failed = flushUnsortedWords(console, files, scan, config, threads, flush, forest, output);
    if (failed != 0) return failed;
    if (config.treeMethod == TreeMethod::X && !dumpTallestTree(files.record, arena, forest, *stack)) {
        std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
        return 13;
    }
    time_t t1 = writeRunReport(console, files.record, RunReportInput{counters, settings, flush, forest, arena}, t0);
    std::fflush(console);
    GroupRunner groupRunner = threads == 1 ? GroupRunner{} : parallelGroupRunner(threads);
    return sortphase(SortPhaseInput{console, config.outputPath.c_str(), config.sortLetter, t1, arena,
                                    output, files.record, groupRunner});
}

int run(int n, const char* const* params, unsigned threads) {
    FILE* console = stdout;
    RunFiles files;
    if (!openAndMeasureList(console, params[0], files)) return 1;
    if (int error = files.log.open(kLogName); error != 0) {
        fail(console, "Quorvander: Can't open file Quorvander.LOG.\n");
        writeReason(console, "open", kLogName, error);
        return 1;
    }
    int code;
    try {
        code = runPhases(n, params, threads, files);
    } catch (const std::bad_alloc&) {
        fail(console, "Quorvander: Needed memory allocation denied!\n\n");
        adviseRefusedMemory(console, "making the word list");
        code = 1;
    }
    // The record goes into the log whole, also that of a run that failed.
    if (!files.record.empty()) {
        if (int error = files.log.appendRecord(files.record.pieces()); error != 0) {
            fail(console, "Quorvander: Can't write file Quorvander.LOG.\n");
            writeReason(console, "write", kLogName, error);
            code = code == 0 ? 1 : code;
        }
    }
    if (code == 0) std::fputs("Quorvander: Done.\n", console);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Standard output gets a buffer of its own on every system (a Windows
    // console stream has none), and the flusher shows it while the run goes on.
    static char consoleBuffer[1 << 16];
    std::setvbuf(stdout, consoleBuffer, _IOFBF, sizeof consoleBuffer);
    ConsoleFlusher flusher(stdout);
    installInterruptCleanup("Quorvander");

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
    const char* setting = std::getenv("QUORVANDER_THREADS");
    unsigned threads = threadsFromSetting(setting, availableProcessors());
    if (threads == 0) {
        std::fputs("Quorvander: QUORVANDER_THREADS must be a whole number from 1 to 1024!\n", stdout);
        writeNote(stdout, "QUORVANDER_THREADS is '%s'", setting);
        return 1;
    }
    return run(n, params.data(), threads);
}

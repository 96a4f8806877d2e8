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
#include "driver/failure_report.h"
#include "driver/scan_step.h"
#include "numtext/numtext.h"
#include "pipeline/console_flusher.h"
#include "pipeline/group_sorter.h"
#include "pipeline/parallel_flush.h"
#include "pipeline/parallel_release.h"
#include "port/arguments.h"
#include "port/files.h"
#include "port/interrupts.h"
#include "port/log_file.h"
#include "port/pages.h"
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
    RunFiles() = default;
    ~RunFiles() {
        if (list.stream != nullptr) std::fclose(list.stream);
    }
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    FileList list;  // its stream, when it has one, is the run's to close
    FileIdentity listIdentity;
    LogFile log;
    LogRecord record;
};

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
Failure openAndMeasureList(FILE* console, const char* path, RunFiles& files) {
    FileList& list = files.list;
    OpenedFile opened = openFileList(path);
    int error = opened.error;
    bool usable = opened.stream != nullptr;
    if (usable && opened.size < 0) {
        usable = readListToEnd(opened.stream, list, error);
        if (opened.stream != stdin) std::fclose(opened.stream);
    } else if (usable) {
        list.stream = opened.stream;
        list.size = uint64_t(opened.size);
    }
    if (!usable) {
        FailureKind kind = opened.stream == nullptr ? FailureKind::CantOpen : FailureKind::ListCantRead;
        return Failure{.kind = kind, .path = path, .error = error};
    }
    files.listIdentity = opened.identity;
    NumberBuffer b;
    std::fprintf(console, "Size of input file with files for Quorvandering: %s\n", plainText(list.size, b));
    if (startsWithUtf16Mark(list)) adviseUtf16List(console, path);
    return Failure{};
}

bool createArena(FILE* console, LogRecord& record, WordArena& arena, uint32_t kb) {
    arenaComputeSizes(arena, kb);
    // A block that the system refuses is found out before the C library's
    // allocator asks for it, so that the advice measures the room that the
    // next run will have (see pagesGranted).
    const size_t block = arena.totalBytes;
    if (!pagesGranted(&block, 1) || !arenaAllocate(arena)) return false;
    writeLogHeader(record);
    NumberBuffer b;
    std::fprintf(console, "Allocated memory in MB: %s\n", plainText(arena.allocatedMB, b));
    return true;
}

// Why the file at `target` may not take the word list's place, or nullptr:
// it is a file that this run reads or writes.
const char* fileOfTheRun(const OutputTarget& target, const RunFiles& files, const ScanState& scan) {
    const FileIdentity& it = target.identity;
    if (!it.known) return nullptr;
    if (sameFile(it, files.listIdentity)) return "it is the file list";
    if (sameFile(it, files.log.identity())) return "it is the log, Quorvander.LOG";
    if (scan.outputListed && sameFile(it, scan.output)) return "it is a file of the list";
    if (isConsoleOutput(it)) return "it is where the console output goes";
    return nullptr;
}

// Makes the temporary file that the word list is written into, once the
// output path is known to take a word list.
Failure createOutput(const char* path, const RunFiles& files, const ScanState& scan, Replacement& output) {
    OutputTarget target;
    Failure f{.kind = FailureKind::CantCreate, .path = path};
    f.error = examineOutput(path, target);
    // A file of the run is refused as that, also where the system refuses
    // to write it too (on Windows a redirection that shares no writing).
    f.refusal = fileOfTheRun(target, files, scan);
    if (f.error == 0 && f.refusal == nullptr) f.error = output.create(target, "Quorvander", path);
    return f.error == 0 && f.refusal == nullptr ? Failure{} : f;
}

// The flush phase: every word into the temporary file, which stays open in
// `output`.
Failure flushUnsortedWords(FILE* console, const RunFiles& files, const ScanState& scan, const RunConfig& config,
                           unsigned threads, FlushTotals& flush, ForestStats& forest, Replacement& output) {
    const char* path = config.outputPath.c_str();
    std::fputs("Flushing unsorted words ...\n", console);
    if (Failure refused = createOutput(path, files, scan, output); refused.kind != FailureKind::None)
        return refused;
    WordWriter writer(output.stream());
    FlushStatus status = threads == 1
        ? writeUnsortedWords(scan.arena, config.treeMethod, scan.stack, writer, flush, forest)
        : writeUnsortedWordsInParallel(scan.arena, config.treeMethod, writer, flush, forest, threads);
    bool written = writer.finish();
    if (status == FlushStatus::BstOverflow)
        return Failure{.kind = FailureKind::BstTooHigh, .exitCode = kExitStackOverflow};
    if (status == FlushStatus::BtreeOverflow)
        return Failure{.kind = FailureKind::BtreeTooHigh, .exitCode = kExitStackOverflow};
    if (!written) return Failure{.kind = FailureKind::CantWrite, .path = path, .error = writer.error()};
    return Failure{};
}

// What standard error is to know of the temporary file once the run is
// over: that it could not be removed, or what the new OutFile could not
// keep of the old one's.
int settleOutput(FILE* console, const char* path, Replacement& output, int code) {
    output.discard();
    if (int error = output.removalError(); error != 0)
        writeReason(console, "remove", output.temporaryPath().c_str(), error);
    for (const std::string& item : output.notKept())
        writeNote(console, "'%s' does not keep the old file's extended attribute %s", path, item.c_str());
    return code;
}

// Every phase from the arena to the sorted word list in place; returns the
// exit code. Until the word list replaces OutFile, `output` holds it under
// its temporary name and removes it when the run fails.
int runPhases(int n, const char* const* params, unsigned threads, RunFiles& files) {
    FILE* console = stdout;
    ParsedArguments parsed = parseArguments(n, params);
    if (parsed.memory == MemoryParameter::TooLarge)
        return reportFailure(console, Failure{.kind = FailureKind::BufferSizeTooLarge});
    for (const std::string& line : unknownMethodLetters(n, params)) writeNote(console, "%s", line.c_str());
    const RunConfig& config = parsed.config;
    const uint32_t kb = uint32_t(config.memoryPerLetterKB);

    WordArena arena;
    if (!createArena(console, files.record, arena, kb))
        return reportFailure(console, Failure{.kind = FailureKind::NoMemory, .blockKB = kb, .threads = threads});
    // The sort phase frees the block before it reloads the list; a run
    // that ends sooner frees it here.
    struct FreeArena {
        WordArena& arena;
        ~FreeArena() { arenaFree(arena); }
    } freeArena{arena};
    auto stack = makeWalkStack();
    RunCounters counters;

    time_t t0 = std::time(nullptr);
    ScanState scan{.treeMethod = config.treeMethod, .console = console, .counters = counters,
                   .arena = arena, .stack = *stack,
                   .output = identityOfPath(config.outputPath.c_str())};
    ScanOutcome scanned = scanStep(files.list, scan, threads);
    const ReportSettings settings{config.listPath.c_str(), config.memoryPerLetterKB, config.treeMethod};
    if (scanned.stop != ScanStop::Done) return reportScanStop(console, files.record, scanned, scan, settings);
    if (counters.files == 0) writeNote(console, "the list names no file");

    std::fflush(console);
    FlushTotals flush;
    ForestStats forest;
    Replacement output;
    Failure failed = flushUnsortedWords(console, files, scan, config, threads, flush, forest, output);
    if (failed.kind == FailureKind::None && config.treeMethod == TreeMethod::X &&
        !dumpTallestTree(files.record, arena, forest, *stack))
        failed = Failure{.kind = FailureKind::BstTooHigh, .exitCode = kExitStackOverflow};
    if (failed.kind != FailureKind::None)
        return settleOutput(console, config.outputPath.c_str(), output, reportFailure(console, failed));
    time_t t1 = writeRunReport(console, files.record, RunReportInput{counters, settings, flush, forest, arena}, t0);
    std::fflush(console);
    GroupRunner groupRunner = threads == 1 ? GroupRunner{} : parallelGroupRunner(threads);
    ArenaRelease releaseArena = threads == 1 ? ArenaRelease{} : parallelArenaRelease(threads);
    int code = reportFailure(console, sortphase(SortPhaseInput{console, config.outputPath.c_str(),
                                                               config.sortLetter, t1, arena, output,
                                                               files.record, groupRunner, releaseArena}));
    return settleOutput(console, config.outputPath.c_str(), output, code);
}

int run(int n, const char* const* params, unsigned threads) {
    FILE* console = stdout;
    RunFiles files;
    if (Failure f = openAndMeasureList(console, params[0], files); f.kind != FailureKind::None)
        return reportFailure(console, f);
    if (int error = files.log.open(kLogName); error != 0)
        return reportFailure(console, Failure{.kind = FailureKind::LogCantOpen, .path = kLogName, .error = error});
    int code;
    try {
        code = runPhases(n, params, threads, files);
    } catch (const std::bad_alloc&) {
        code = reportFailure(console, Failure{.kind = FailureKind::NoMemory, .during = "making the word list"});
    }
    // The record goes into the log whole, also that of a run that failed.
    if (!files.record.empty()) {
        LogAppend append = files.log.appendRecord(files.record.pieces());
        if (append.lockError != 0) writeReason(console, "lock", kLogName, append.lockError);
        if (append.error != 0) {
            int failed = reportFailure(console, Failure{.kind = FailureKind::LogCantWrite, .path = kLogName,
                                                        .error = append.error});
            code = code == 0 ? failed : code;
        }
    }
    if (code == 0) std::fputs("Quorvander: Done.\n", console);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: an interrupt from here on ends the run its own
    // way (on Windows the handler is in place from the process's start).
    installInterruptCleanup("Quorvander");
    // Standard output gets a buffer of its own on every system (a Windows
    // console stream has none), and the flusher shows it while the run goes on.
    static char consoleBuffer[1 << 16];
    std::setvbuf(stdout, consoleBuffer, _IOFBF, sizeof consoleBuffer);
    ConsoleFlusher flusher(stdout);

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
    if (threads == 0) return reportFailure(stdout, Failure{.kind = FailureKind::ThreadsSetting, .path = setting ? setting : ""});
    return run(n, params.data(), threads);
}

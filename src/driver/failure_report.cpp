/*
 * Turns a finished or failed step into console text and an exit code. A scan's outcome is first
 * translated into a Failure, which then takes the same path as failures built elsewhere: a fixed
 * headline chosen by kind, a reason or advice drawn from the fields that kind fills in, and at
 * last a line on the state of the word list. A pool that ran out is the exception, since it needs
 * the scan's counters and arena for its report. Nothing is kept between calls.
 */
#include "driver/failure_report.h"

#include "driver/advice.h"
#include "numtext/numtext.h"

namespace quorvander {
namespace {

// The pointer leads into a string owned by `f`, so it must not outlive the Failure. An empty
// reasonPath means that headline and reason name the same file.
const char* reasonPathOf(const Failure& f) {
    return (f.reasonPath.empty() ? f.path : f.reasonPath).c_str();
}

// The fields decide which request was refused, tested in this order: a nonzero blockKB means the
// arena's block, a nonzero refusedBytes the sort, and otherwise `during` must be set, as it is
// printed. A failed createArena with BufferSize 1023 gives blockKB 1023 and so the advice on the
// arena.
void reportNoMemory(FILE* console, const Failure& f) {
    std::fputs("Quorvander: Needed memory allocation denied!\n\n", console);
    if (f.blockKB != 0) {
        adviseRefusedArena(console, f.blockKB, f.threads);
    } else if (f.refusedBytes != 0) {
        NumberBuffer bytes;
        writeNote(console, "the system refused %s bytes to sort the word list in", commaText(f.refusedBytes, bytes));
    } else {
        adviseRefusedMemory(console, f.during);
    }
}

void reportTooLargeToSort(FILE* console, const Failure& f) {
    std::fputs("Quorvander: Input file too large, wordlist remains unsorted!\n", console);
    NumberBuffer bytes;
    writeNote(console, "the system refused %s bytes to sort the word list in", commaText(f.refusedBytes, bytes));
}

// The console line and the reason of a failure that concerns one file.
void reportFileFailure(FILE* console, const Failure& f) {
    const char* path = f.path.c_str();
    switch (f.kind) {
        case FailureKind::CantOpen:
            std::fprintf(console, "Quorvander: Can't open file %s \n", path);
            writeReason(console, "open", reasonPathOf(f), f.error);
            // Only paths taken from the list get this advice; for an absolute path it writes
            // nothing.
            if (f.listed) adviseRelativePath(console, path);
            break;
        case FailureKind::LineTooLong:
            std::fprintf(console, "Quorvander: Can't open file %s \n", path);
            writeNote(console, "line %llu of '%s' is longer than 255 characters",
                      static_cast<unsigned long long>(f.line), reasonPathOf(f));
            break;
        case FailureKind::ListCantRead:
            std::fprintf(console, "Quorvander: Can't open file %s \n", path);
            writeReason(console, "read", path, f.error);
            break;
        case FailureKind::CantRead:
            std::fprintf(console, "Quorvander: Can't read file %s \n", path);
            writeReason(console, "read", reasonPathOf(f), f.error);
            break;
        case FailureKind::CantCreate:
            std::fprintf(console, "Quorvander: Can't create file %s \n", path);
            // A refusal goes before the system's error, because createOutput can set both and the
            // refusal tells the user more.
            if (f.refusal != nullptr) writeNote(console, "cannot create '%s': %s", path, f.refusal);
            else writeReason(console, "create", reasonPathOf(f), f.error);
            break;
        case FailureKind::CantReplace:
            std::fprintf(console, "Quorvander: Can't create file %s \n", path);
            writeReason(console, "replace", path, f.error);
            break;
        case FailureKind::CantWrite:
            std::fprintf(console, "Quorvander: Can't write file %s \n", path);
            writeReason(console, "write", reasonPathOf(f), f.error);
            break;
        default:
            break;
    }
}

}  // namespace

int reportFailure(FILE* console, const Failure& f) {
    switch (f.kind) {
        // Returns before the closing lines, so success prints nothing.
        case FailureKind::None:
            return kExitDone;
        case FailureKind::ThreadsSetting:
            std::fputs("Quorvander: QUORVANDER_THREADS must be a whole number from 1 to 1024!\n", console);
            // Here `path` carries the text of the setting, not a file name.
            writeNote(console, "QUORVANDER_THREADS is '%s'", f.path.c_str());
            break;
        case FailureKind::BufferSizeTooLarge:
            std::fputs("Quorvander: BufferSize too large, the maximum is 10506!\n", console);
            break;
        case FailureKind::LogCantOpen:
            std::fputs("Quorvander: Can't open file Quorvander.LOG.\n", console);
            writeReason(console, "open", f.path.c_str(), f.error);
            break;
        case FailureKind::LogCantWrite:
            std::fputs("Quorvander: Can't write file Quorvander.LOG.\n", console);
            writeReason(console, "write", f.path.c_str(), f.error);
            break;
        case FailureKind::NoMemory:
            reportNoMemory(console, f);
            break;
        case FailureKind::TooLargeToSort:
            reportTooLargeToSort(console, f);
            break;
        case FailureKind::BstTooHigh:
            std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
            break;
        case FailureKind::BtreeTooHigh:
            std::fputs("\nQuorvander: Failure! B-tree simulated stack overflow, too high B-tree!\n", console);
            break;
        case FailureKind::BtreePathTooLong:
            std::fputs("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n", console);
            break;
        default:
            reportFileFailure(console, f);
            break;
    }
    // At most one of these lines follows the headline; a replacement that failed takes precedence
    // over the note on the unsorted list. Both expect `path` to name the word list.
    if (f.keepError != 0) writeReason(console, "replace", f.path.c_str(), f.keepError);
    else if (f.unsortedKept) writeNote(console, "'%s' holds the whole word list, unsorted", f.path.c_str());
    return f.exitCode;
}

int reportScanStop(FILE* console, LogRecord& record, const ScanOutcome& outcome, const ScanState& scan,
                   const ReportSettings& settings) {
    Failure f;
    // A stop that concerns the list itself has the list's path in the headline, others the path
    // the scan stopped at.
    f.path = outcome.ofList ? settings.listPath : outcome.path;
    f.error = outcome.error;
    switch (outcome.stop) {
        case ScanStop::Done:
            return kExitDone;
        case ScanStop::CantOpen:
            f.kind = FailureKind::CantOpen;
            f.listed = true;
            break;
        case ScanStop::LineTooLong:
            f.kind = FailureKind::LineTooLong;
            f.line = outcome.line;
            f.reasonPath = settings.listPath;
            break;
        case ScanStop::CantRead:
            f.kind = FailureKind::CantRead;
            break;
        case ScanStop::PoolExhausted:
            // The report comes before the advice and goes into the record too, which run() appends
            // to the log even after a failure. This case returns its own exit code and skips
            // reportFailure.
            writeFailureReport(console, record, scan.counters, settings, scan.arena);
            adviseFullPool(console, outcome, uint32_t(settings.memoryPerLetterKB), settings.treeMethod);
            return kExitFailed;
        case ScanStop::PathOverflow:
            f.kind = FailureKind::BtreePathTooLong;
            f.exitCode = kExitStackOverflow;
            break;
        case ScanStop::NoMemory:
            f.kind = FailureKind::NoMemory;
            // Completes the sentence "the system refused memory while ...", so it has to be a
            // phrase that fits there.
            f.during = "scanning";
            break;
    }
    return reportFailure(console, f);
}

}  // namespace quorvander

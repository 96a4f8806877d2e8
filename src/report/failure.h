// Why a run ends before its word list is in place: what a phase returns
// instead of printing, for the driver to report in one place.
#pragma once
#include <cstdint>
#include <string>

namespace quorvander {

// The run's exit codes.
enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitStackOverflow = 13,
    kExitUnsorted = -1,  // the word list could not be read back; it stays unsorted
};

enum class FailureKind {
    None,
    ThreadsSetting,    // QUORVANDER_THREADS is no thread count; `path` holds it
    BufferSizeTooLarge,
    LogCantOpen,       // Quorvander.LOG
    LogCantWrite,
    CantOpen,          // a file, as the console names it
    CantRead,
    ListCantRead,      // the list, opened but not read to its end: the console says "open"
    CantCreate,        // the word list; `refusal` when the output may not be written
    CantWrite,
    CantReplace,       // the word list made, but not put in place
    LineTooLong,       // a line of the list, `line`, names no file
    NoMemory,          // `during`: what the run was doing
    TooLargeToSort,    // the unsorted list does not fit in one block
    BstTooHigh,        // a walk of a tree outgrew its stack
    BtreeTooHigh,
    BtreePathTooLong,  // a B-tree insertion path outgrew its stack
};

struct Failure {
    FailureKind kind = FailureKind::None;
    std::string path = {};    // the file of the console line
    int error = 0;            // the system's errno-style code, when it has one
    std::string reasonPath = {};  // the file that the reason on standard error names, when not `path`
    const char* refusal = nullptr;  // CantCreate without an error: why the output is refused
    uint64_t line = 0;        // LineTooLong
    bool listed = false;      // CantOpen: a file of the list, whose path may be relative
    const char* during = nullptr;   // NoMemory
    uint32_t blockKB = 0;           // NoMemory for the word block: the BufferSize asked for
    unsigned threads = 0;           // ...and the threads that the run was to scan on
    uint64_t refusedBytes = 0;      // NoMemory and TooLargeToSort in the sort phase
    bool unsortedKept = false;      // the unsorted word list was put in place instead...
    int keepError = 0;              // ...or could not be, for this reason
    int exitCode = kExitFailed;
};

}  // namespace quorvander

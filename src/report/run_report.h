// The record each run appends to Quorvander.LOG, and the making time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "report/flush.h"
#include "report/forest_stats.h"
#include "report/log_record.h"
#include "store/run_counters.h"
#include "store/arena.h"

namespace quorvander {

// The record's first line, written once the arena block has been obtained.
void writeLogHeader(LogRecord& log);

// What the report tells of the run's settings.
struct ReportSettings {
    const char* listPath;
    int32_t memoryPerLetterKB;
    TreeMethod treeMethod;
};

struct RunReportInput {
    const RunCounters& counters;
    const ReportSettings& config;
    const FlushTotals& flush;
    const ForestStats& forest;  // read in method X only
    const WordArena& arena;
};

// Takes t1 (at least t0 + 1), prints the making time on the console,
// appends the statistics lines to the log and returns t1.
time_t writeRunReport(FILE* console, LogRecord& log, const RunReportInput& in, time_t t0);

// The shortened report of a run whose length pool ran out of room.
void writeFailureReport(FILE* console, LogRecord& log, const RunCounters& counters,
                        const ReportSettings& config, const WordArena& arena);

// Both lines below go to standard error, after what the console has shown
// so far, each as one line: the control bytes of the text (those of the
// names in it) are shown escaped, as port/shown_name.h writes them.

// The reason of a failure that names a file: "Quorvander: cannot WHAT
// 'PATH': REASON".
void writeReason(FILE* console, const char* what, const char* path, int error);

// A line for the user: "Quorvander: " and the text, which is one line.
void writeNote(FILE* console, const char* format, ...)
#if defined(__GNUC__) && !defined(_WIN32)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The process-wide seconds clock, forced past `after`.
time_t secondsAfter(time_t after);

}  // namespace quorvander

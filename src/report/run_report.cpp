/*
 * Words the results of a run: statistics or a failure record for the log in memory, and short
 * messages for the console and standard error. writeRunReport fixes the elapsed time once, shows
 * it on the console and passes it to writeRunStatistics, which fills the log; writeFailureReport
 * reuses some of the same line writers for a run that failed. Flush totals and forest measures
 * must be final before writeRunReport is called.
 */
#include "report/run_report.h"

#include <cstdarg>
#include <string>

#include "numtext/numtext.h"
#include "port/files.h"
#include "port/shown_name.h"
#include "report/memory_report.h"

namespace quorvander {

// Time stamps stay 64-bit on both platforms, so nothing wraps in 2038.
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits");

namespace {

// Ends in a line feed of its own, so the log's "%s\n" leaves an empty line after it.
constexpr char kFailureMessage[] =
    "Quorvander: Failure! Increment 'Memory for each Letter' parameter(third one)!\n";

// Rows 3 to 8: the list, the byte total, the words, files, lines, memory.
void writeRunFacts(LogRecord& log, const RunCounters& c, const ReportSettings& config,
                   const WordArena& arena) {
    // Numbers in one print need a buffer each; the next print may use them again, as the record
    // has copied the text by then.
    NumberBuffer a, b;
    log.print("Input File with a list of TEXTual Files: %s\n", config.listPath);
    log.print("Size of all TEXTual Files: %s\n", commaText(c.bytes, a));
    log.print("Word count: %s of them %s distinct\n", commaText(c.words, a),
              commaText(c.distinct, b));
    log.print("Number Of Files: %s\n", plainText(c.files, a));
    log.print("Number Of Lines: %s\n", plainText(c.lines, a));
    log.print("Allocated memory in MB: %s\n", plainText(arena.allocatedMB, a));
}

void writeAttemptsLine(LogRecord& log, TreeMethod method, uint64_t attempts) {
    NumberBuffer a;
    if (method == TreeMethod::Y)
        log.print("Total Attempts to Find/Put WORDs into B-trees order 3: %s\n",
                  commaText(attempts, a));
    else
        log.print("Total Attempts to Find/Put WORDs into Binary-Search-Trees: %s\n",
                  commaText(attempts, a));
}

void writeForestLines(LogRecord& log, const RunCounters& c, const ForestStats& f) {
    NumberBuffer a, b, d, e;
    log.print("Maximum Attempts to Find/Put a WORD into a Binary-Search-Tree: '%s'\n",
              commaText(f.maxPeak, a));
    writeAttemptsLine(log, TreeMethod::X, c.attempts);
    log.print("Total Number of LEAFs in Binary-Search-Trees(GREATER THE BETTER): %s\n",
              commaText(f.leafTotal, a));
    // balancedPeak stays 0 until dumpTallestTree sets it, so that has to run first. By the printed
    // formula 1000 nodes need 1 + 9 = 10 levels.
    log.print("Perfectly-Balanced-Binary-Search-Tree for MaxNODEs = %s must have PEAK = %s = "
              "rounding down of integer (1+lb(%s))\n",
              commaText(f.maxNodes, a), commaText(f.balancedPeak, b), commaText(f.maxNodes, d));
    log.print("Binary-Search-Tree(1st out of %s) with MaxNODEs = %s has PEAK = %s and LEAFs = %s\n",
              commaText(f.maxNodesTrees, a), commaText(f.maxNodes, b),
              commaText(f.maxNodesPeak, d), commaText(f.maxNodesLeaves, e));
    log.print("Binary-Search-Tree(1st out of %s) with MaxPEAK = '%s' has NODEs = %s and LEAFs = %s\n",
              commaText(f.maxPeakTrees, a), commaText(f.maxPeak, b),
              commaText(f.maxPeakNodes, d), commaText(f.maxPeakLeaves, e));
    log.print("Binary-Search-Tree(1st out of %s) with MaxLEAFs = %s has NODEs = %s and PEAK = %s\n",
              commaText(f.maxLeavesTrees, a), commaText(f.maxLeaves, b),
              commaText(f.maxLeavesNodes, d), commaText(f.maxLeavesPeak, e));
}

}  // namespace

void writeLogHeader(LogRecord& log) { log.put("Quorvander report:\n"); }

// The result is at least after + 1, so that a time span is never zero: for 100, a clock at 100 or
// set back to 95 gives 101.
time_t secondsAfter(time_t after) {
    time_t now = std::time(nullptr);
    return now > after ? now : after + 1;
}

namespace {

// The statistics lines for an elapsed time of `elapsed` seconds.
void writeRunStatistics(LogRecord& log, const RunReportInput& in, int64_t elapsed) {
    const RunCounters& c = in.counters;
    NumberBuffer a;
    // elapsed must be at least 1, as it divides here; secondsAfter sees to that.
    log.print("Bytes per second performance: %sB/s\n",
              commaText(c.bytes / uint64_t(elapsed), a));
    log.print("Words per second performance: %sW/s\n",
              commaText(c.words / uint64_t(elapsed), a));
    writeRunFacts(log, c, in.config, in.arena);
    uint32_t trees = in.flush.trees;
    log.print("Number Of Trees(GREATER THE BETTER): %s\n", plainText(trees, a));
    // Trees are at most 806 pools of 8192 slots, 6602752, and a hundred times that still fits in
    // 32 bits. The division rounds down.
    log.print("Forest population(Hash Function Quality regarding Collisions i.e. Hash Table "
              "Utilization): %s%s\n",
              plainText(trees * 100u / uint32_t(kBuckets), a), "%");
    // A counted tree holds at least one distinct word, so this doesn't go below zero: 1000 words
    // in 900 trees make 100 collisions.
    log.print("Number Of Hash Collisions(Distinct WORDs - Number Of Trees): %s\n",
              plainText(uint32_t(c.distinct - trees), a));
    if (in.config.treeMethod == TreeMethod::Y)
        writeAttemptsLine(log, TreeMethod::Y, c.attempts);
    else
        writeForestLines(log, c, in.forest);
    MemoryTotals totals = writeMemoryUtilization(log, in.arena);
    writeMemoryTotals(log, totals, in.flush.wordBytes, in.arena.totalBytes);
    log.print("Used value for third parameter in KB: %s\n",
              plainText(uint32_t(in.config.memoryPerLetterKB), a));
    log.print("Use next time as third parameter: %s-\n",
              plainText(totals.nextTimeParameter, a));
    log.print("Time for making unsorted wordlist: %s second(s)\n", plainText(elapsed, a));
}

// One line on standard error, after what the console has shown so far. The
// names in `text` are the user's bytes: its control bytes are shown escaped,
// so that none of them moves the cursor, breaks the line or talks to the
// terminal.
void writeErrorLine(FILE* console, const std::string& text) {
    // The two streams are buffered apart; without this flush, earlier console output could appear
    // after the error line.
    std::fflush(console);
    // Line feeds in text are escaped too, so callers pass a single line without its end.
    std::fprintf(stderr, "Quorvander: %s\n", escapedName(text).c_str());
}

}  // namespace

void writeReason(FILE* console, const char* what, const char* path, int error) {
    writeErrorLine(console, std::string("cannot ") + what + " '" + path + "': " + reasonOf(error));
}

void writeNote(FILE* console, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    // This pass only measures: with no buffer, vsnprintf returns the length needed. A failure
    // gives a negative n and an empty note.
    int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    writeErrorLine(console, text);
}

// Returns the end time it reported, which can be ahead of the clock, so timing that goes on from
// here should start from it.
time_t writeRunReport(FILE* console, LogRecord& log, const RunReportInput& in, time_t t0) {
    time_t t1 = secondsAfter(t0);
    int64_t elapsed = int64_t(t1 - t0);
    NumberBuffer a;
    std::fprintf(console, "Time for making unsorted wordlist: %s second(s)\n", plainText(elapsed, a));
    writeRunStatistics(log, in, elapsed);
    return t1;
}

// Takes no flush totals or forest measures, so speeds, tree counts and collisions are left out;
// the memory sums that writeMemoryUtilization returns are not used.
void writeFailureReport(FILE* console, LogRecord& log, const RunCounters& c, const ReportSettings& config,
                        const WordArena& arena) {
    std::fprintf(console, "\n%s", kFailureMessage);
    writeRunFacts(log, c, config, arena);
    writeAttemptsLine(log, config.treeMethod, c.attempts);
    writeMemoryUtilization(log, arena);
    NumberBuffer a;
    log.print("Used value for third parameter in KB: %s\n",
              plainText(uint32_t(config.memoryPerLetterKB), a));
    log.print("%s\n", kFailureMessage);
}

}  // namespace quorvander

/*
 * Runs the scan under a filter of its own, and once more on one thread when the outcome asks for a
 * replay.
 */
#include "driver/scan_step.h"

#include <cerrno>

namespace quorvander {

ScanOutcome scanStep(FileList& list, ScanState& s, unsigned threads) {
    ConsoleFilter filter;
    ConsoleFilter* const outer = s.filter;
    s.filter = &filter;
    ScanOutcome outcome = scanFileList(list, s, threads);
    if (outcome.replay) {
        filter.toPassOver = filter.shown;
        filter.shown = 0;
        arenaReset(s.arena);
        s.counters = RunCounters{};
        s.spinner = Spinner{};
        outcome = rewindFileList(list) ? scanFileList(list, s, 1, outcome.replayThroughLine)
                                       : ScanOutcome{ScanStop::CantRead, {}, errno};
    }
    // The filter is a local, so the state must not point to it after the return.
    s.filter = outer;
    return outcome;
}

}  // namespace quorvander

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
        if (rewindFileList(list)) {
            outcome = scanFileList(list, s, 1, outcome.replayThroughLine);
        } else {
            outcome = ScanOutcome{ScanStop::CantRead, {}, errno};
            outcome.ofList = true;
        }
    }
    s.filter = outer;
    return outcome;
}

}  // namespace quorvander

/*
 * Prints one status line per call; a running line ends in CR so the next overwrites it, an
 * end-of-file line in LF so it stays.
 */
#include "scan/progress.h"

#include "numtext/line_text.h"

namespace quorvander {

void showProgress(FILE* out, ProgressForm form, Spinner& spinner, const RunCounters& counters,
                  uint64_t position, uint64_t size) {
    static const char kMarks[4] = {'|', '/', '-', '\\'};
    unsigned mark = advanceSpinner(spinner);
    // End-of-file lines keep 64, even for an empty file; running ones round down, so 98,304 of
    // 200,000 bytes gives 31.
    uint64_t fraction = 64;
    if (form == ProgressForm::Running) {
        // 64 * position cannot overflow for any file a disk holds (< 2^58 bytes).
        fraction = size == 0 ? 0 : (position * 64) / size;
    }
    LineText()
        .character(kMarks[mark]).text("; Word count: ").comma(counters.words).text(" of them ")
        .comma(counters.distinct).text(" distinct; Done: ").plain(fraction).text("/64")
        .character(form == ProgressForm::Running ? '\r' : '\n')
        .put(out);
}

}  // namespace quorvander

#include "scan/progress.h"

#include "numtext/numtext.h"

namespace quorvander {

void showProgress(FILE* out, ProgressForm form, Spinner& spinner, const RunCounters& counters,
                  uint64_t position, uint64_t size) {
    static const char kMarks[4] = {'|', '/', '-', '\\'};
    unsigned mark = advanceSpinner(spinner);
    NumberBuffer words, distinct, done;
    uint64_t fraction = 64;
    if (form == ProgressForm::Running) {
        // 64 * position cannot overflow for any file a disk holds (< 2^58 bytes).
        fraction = size == 0 ? 0 : (position * 64) / size;
    }
    std::fprintf(out, "%c; Word count: %s of them %s distinct; Done: %s/64%c",
                 kMarks[mark], commaText(counters.words, words),
                 commaText(counters.distinct, distinct), plainText(fraction, done),
                 form == ProgressForm::Running ? '\r' : '\n');
}

}  // namespace quorvander

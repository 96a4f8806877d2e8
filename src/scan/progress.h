// The progress line: a turning mark, the word and distinct counts and how
// far the current file has been read, in 64ths.
#pragma once
#include <cstdint>
#include <cstdio>

#include "store/run_counters.h"

namespace quorvander {

enum class ProgressForm { Running, EndOfFile };

// Two-bit state, advanced before every progress line of either form.
struct Spinner {
    unsigned state = 0;
};

// Turns the spinner to the mark of the next line.
inline unsigned advanceSpinner(Spinner& spinner) { return spinner.state = (spinner.state + 1) & 3; }

// `position` is the number of bytes of the current file handed to the
// tokenizer before the byte that completed the current word.
void showProgress(FILE* out, ProgressForm form, Spinner& spinner, const RunCounters& counters,
                  uint64_t position, uint64_t size);

}  // namespace quorvander

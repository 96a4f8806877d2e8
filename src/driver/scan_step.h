// The scan step of the run: the scan, and its replay on one thread when a
// scan on many threads met a store failure.
#pragma once
#include "scan/scan.h"

namespace quorvander {

// Scans the list on `threads` threads. A replay starts from an empty
// store and zero counters, and the lines the first scan showed are passed
// over, so that the console reads as one scan on one thread.
ScanOutcome scanStep(FileList& list, ScanState& state, unsigned threads);

}  // namespace quorvander

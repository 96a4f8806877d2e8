// The counters of one run: the scan raises its own and adds up what the
// word store tallies; the report shows them all.
#pragma once
#include <cstdint>

#include "store/find_put.h"

namespace quorvander {

// distinct and attempts come from the store's StoreTally.
struct RunCounters : StoreTally {
    uint64_t bytes = 0;  // measured sizes of all listed files opened
    uint32_t files = 0;  // listed files opened, empty ones included
    uint64_t lines = 0;  // line feed bytes in all listed files
    uint64_t words = 0;  // words of 1 to 31 letters, every occurrence
};

}  // namespace quorvander

// The counters of one run: the scan and the word store raise them, the
// report shows them.
#pragma once
#include <cstdint>

namespace quorvander {

struct RunCounters {
    uint64_t bytes = 0;     // measured sizes of all listed files opened
    uint32_t files = 0;     // listed files opened, empty ones included
    uint64_t lines = 0;     // line feed bytes in all listed files
    uint64_t words = 0;     // words of 1 to 31 letters, every occurrence
    uint32_t distinct = 0;  // distinct words stored
    uint64_t attempts = 0;  // find/put attempts of the word store
};

}  // namespace quorvander

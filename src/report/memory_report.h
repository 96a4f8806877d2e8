// How full the length pools got, and the third parameter to use next time.
#pragma once
#include <cstdint>
#include "report/log_record.h"
#include "store/arena.h"

namespace quorvander {

struct MemoryTotals {
    uint32_t occupiedKB = 0;  // sum over the 31 lengths
    uint32_t givenKB = 0;
    uint32_t nextTimeParameter = 0;
};

struct LengthUse {
    uint32_t occupiedKB, givenKB, utilization, need;
};

LengthUse lengthUse(const WordArena& arena, uint32_t length);

// Appends the 31 per-length lines and returns the sums and the suggestion.
MemoryTotals writeMemoryUtilization(LogRecord& log, const WordArena& arena);

// Appends the total pseudo and the total real utilization lines.
void writeMemoryTotals(LogRecord& log, const MemoryTotals& totals, uint32_t wordBytes,
                       uint32_t totalBytes);

}  // namespace quorvander

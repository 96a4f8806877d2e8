/*
 * Reports how full the pool of each word length became, and the sums over the lengths. lengthUse
 * works out the figures for one length, writeMemoryUtilization logs and adds them up, and
 * writeMemoryTotals needs the sums it returns: a default MemoryTotals has givenKB 0, by which it
 * would divide.
 */
#include "report/memory_report.h"

#include "numtext/numtext.h"

namespace quorvander {
namespace {

// Fixed-width fields keep their exact text; a value too wide for its field
// is shown whole instead of losing its leading digits.
const char* kilobyteField(uint32_t kb, NumberBuffer& b) {
    return kb < 10000 ? zeroField(kb, b, kFiveCharField) : commaText(kb, b);
}
const char* percentField(uint32_t percent, NumberBuffer& b) {
    return percent < 100 ? zeroField(percent, b, kTwoDigitField) : commaText(percent, b);
}

}  // namespace

LengthUse lengthUse(const WordArena& a, uint32_t L) {
    LengthUse u;
    uint32_t highWater = lengthHighWater(a, L);
    // Rounds down and adds one, so 2048 bytes count as 3 KB and an empty pool as 1 KB; neither
    // size is ever 0.
    u.occupiedKB = (highWater >> 10) + 1;
    u.givenKB = (a.poolSize[L] >> 10) + 1;
    // Multiplied in 64 bits, since a high-water mark above 42,949,672 bytes times 100 would
    // overflow 32.
    u.utilization = uint32_t(uint64_t(highWater) * 100 / a.poolSize[L]);
    u.need = u.occupiedKB * kLengthWeightUnit / kLengthWeights[L];
    return u;
}

MemoryTotals writeMemoryUtilization(LogRecord& log, const WordArena& arena) {
    MemoryTotals t;
    for (uint32_t L = 1; L <= kMaxWordLength; ++L) {
        LengthUse u = lengthUse(arena, L);
        NumberBuffer len, occ, given, pct;
        log.print("Words with length %s occupy %sKB of %sKB given i.e. %s%s utilization\n",
                  zeroField(L, len, kTwoDigitField), kilobyteField(u.occupiedKB, occ),
                  kilobyteField(u.givenKB, given), percentField(u.utilization, pct), "%");
        if (u.need > t.nextTimeParameter) t.nextTimeParameter = u.need + 1;
        t.occupiedKB += u.occupiedKB;
        t.givenKB += u.givenKB;
    }
    return t;
}

void writeMemoryTotals(LogRecord& log, const MemoryTotals& t, uint32_t wordBytes, uint32_t totalBytes) {
    NumberBuffer pseudo, real;
    log.print("Total pseudo(including hash table) memory utilization: %s%s\n",
              percentField(t.occupiedKB * 100 / t.givenKB, pseudo), "%");
    // `wordBytes` comes from the flush, so this line can be written only after it. The product is
    // 64-bit for the same reason as in lengthUse.
    int64_t perMille = int64_t(uint64_t(1000) * wordBytes / totalBytes);
    log.print("Total real(wordlist's words VS allocated block) memory utilization: %s/1000\n",
              _i64toaZOLT(perMille, real.text, 10));
}

}  // namespace quorvander

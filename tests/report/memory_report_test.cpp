/*
 * Checks the memory report's lines, totals and suggested parameter against arenas that have sizes
 * and cursors but no words. A test computes the pool sizes for a parameter, moves some cursors to
 * pretend that pools are filled, and compares the logged text or the returned numbers. The log
 * keeps growing across calls, so line numbers count from the first report written to it.
 */
#include "report/memory_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvander {
namespace {

// Only text ended by a line feed becomes a line; a rest without one is dropped.
std::vector<std::string> linesOf(const LogRecord& log) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : log.text()) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// Sizes and cursors only: the report never reads the block.
WordArena emptyArena(uint32_t kb) {
    // Each cursor starts just past its bucket table, so even a pool without words counts as
    // occupied by that table.
    WordArena a;
    arenaComputeSizes(a, kb);
    for (int letter = 0; letter < kLetters; ++letter)
        for (uint32_t L = 1; L <= kMaxWordLength; ++L)
            a.cursor[poolIndex(letter, L)] = poolStart(a, letter, L) + kBucketTableBytes;
    return a;
}

// The fullest pool of length L uses `bytes`.
void setHighWater(WordArena& a, uint32_t L, uint32_t bytes) {
    // One letter's pool is enough, as the report goes by the fullest pool of a length. A second
    // call for the same length replaces the first.
    a.cursor[poolIndex(4, L)] = poolStart(a, 4, L) + bytes;
}

TEST(MemoryReport, DefaultParameterWithNoWords) {
    WordArena a = emptyArena(1023);
    LogRecord log;
    MemoryTotals t = writeMemoryUtilization(log, a);
    writeMemoryTotals(log, t, 0, a.totalBytes);
    std::vector<std::string> lines = linesOf(log);
    // One line for each of the 31 lengths, then the two totals.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "Words with length 01 occupy 0,033KB of 0,034KB given i.e. 96% utilization");
    EXPECT_EQ(lines[8], "Words with length 09 occupy 0,033KB of 1,750KB given i.e. 01% utilization");
    EXPECT_EQ(lines[31], "Total pseudo(including hash table) memory utilization: 06%");
    EXPECT_EQ(lines[32], "Total real(wordlist's words VS allocated block) memory utilization: 0/1000");
    EXPECT_EQ(t.givenKB, 15739u);
    // Each length occupies 33 KB, 1023 KB in all; of 15739 KB given that is 6.5%, shown as 06%.
    EXPECT_EQ(t.occupiedKB, 31u * 33);
    EXPECT_EQ(t.nextTimeParameter, 1024u);
}

TEST(MemoryReport, AFullerPoolRaisesTheSuggestion) {
    WordArena a = emptyArena(1023);
    setHighWater(a, 9, 1500000);
    // 1500000 bytes are 1464.8 KB, counted as 1465; 1465 of 1750 is 83.7%, cut to 83.
    LengthUse u = lengthUse(a, 9);
    EXPECT_EQ(u.occupiedKB, 1465u);
    EXPECT_EQ(u.givenKB, 1750u);
    EXPECT_EQ(u.utilization, 83u);
    EXPECT_EQ(u.need, 856u);
    setHighWater(a, 30, 33791);  // occupied 33 KB at weight 1: need 1023
    setHighWater(a, 1, 33000);
    setHighWater(a, 2, 33791);
    LogRecord log;
    EXPECT_EQ(writeMemoryUtilization(log, a).nextTimeParameter, 1024u) << "a need equal to the current value does not raise it";
    // At weight 1 each KB asks for 31: 33 KB need 1023, 34 KB need 1054. The suggestion is one
    // more than the larger of that need and the current parameter, so 1055.
    setHighWater(a, 31, 34000);  // occupied 34 KB: need 1054
    EXPECT_EQ(writeMemoryUtilization(log, a).nextTimeParameter, 1055u);
}

TEST(MemoryReport, ValuesTooWideForTheirFieldsAreShownWhole) {
    WordArena a = emptyArena(5849);
    // The cursor stands one byte before the pool's end: the KB figures are equal, yet the
    // percentage stays at 99.
    setHighWater(a, 9, a.poolSize[9] - 1);
    LogRecord log;
    MemoryTotals t = writeMemoryUtilization(log, a);
    std::vector<std::string> lines = linesOf(log);
    EXPECT_EQ(lines[8], "Words with length 09 occupy 10,000KB of 10,000KB given i.e. 99% utilization");
    EXPECT_EQ(lines[7], "Words with length 08 occupy 0,033KB of 8,868KB given i.e. 00% utilization");
    t.occupiedKB = t.givenKB;
    // 1000000 * 1000 / 418209793 is 2.39, cut to 2.
    writeMemoryTotals(log, t, 1000000, 418209793);
    lines = linesOf(log);
    EXPECT_EQ(lines[31], "Total pseudo(including hash table) memory utilization: 100%");
    EXPECT_EQ(lines[32], "Total real(wordlist's words VS allocated block) memory utilization: 2/1000");
}

}  // namespace
}  // namespace quorvander

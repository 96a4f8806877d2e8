// Measures of the binary search trees (tree method X): the maxima of nodes,
// PEAK and leaves with their tie counts and the companions of the first tree
// that reached each, and the tallest tree drawn sideways into the log.
#pragma once
#include <cstdint>
#include "report/log_record.h"
#include "store/arena.h"
#include "store/walk_stack.h"

namespace quorvander {

struct TreePosition {
    int letterIndex = 0;  // 0..25
    uint32_t length = 0;  // 1..31
    uint32_t slot = 0;    // 0..8191
};

struct TreeMeasure {
    uint32_t nodes = 0;
    uint32_t peak = 0;  // levels; the root has depth 1
    uint32_t leaves = 0;
};

struct ForestStats {
    uint32_t leafTotal = 0;
    uint32_t maxNodes = 0, maxNodesTrees = 0, maxNodesPeak = 1, maxNodesLeaves = 1;
    uint32_t maxPeak = 0, maxPeakTrees = 0, maxPeakNodes = 1, maxPeakLeaves = 1;
    uint32_t maxLeaves = 0, maxLeavesTrees = 0, maxLeavesNodes = 1, maxLeavesPeak = 1;
    bool hasTallest = false;
    TreePosition tallestAt;
    uint32_t balancedPeak = 0;
};

// Folds one tree's measures in; trees come in the flush's visiting order.
void recordTree(ForestStats& stats, const TreePosition& position, const TreeMeasure& measure);

// Folds in the measures of trees that come after those of `into` in the
// flush's visiting order, as if they had been recorded one by one.
void mergeForestStats(ForestStats& into, const ForestStats& later);

// Index of the highest set bit; -1 for 0.
int floorLog2(uint32_t x);

// Writes the first tallest tree, its summary line and the legend into the
// log and sets balancedPeak. Returns false if the walk outgrew its stack.
bool dumpTallestTree(LogRecord& log, const WordArena& arena, ForestStats& stats, WalkStack& stack);

}  // namespace quorvander

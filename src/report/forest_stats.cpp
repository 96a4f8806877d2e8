/*
 * Keeps three running maxima over the binary search trees, each with a tie count and the other two
 * measures of the first tree that reached it, and draws the tallest tree into the log. recordTree
 * folds in single trees and mergeForestStats whole parts; both must follow the visiting order,
 * because on a tie the earlier tree stays. dumpTallestTree comes after all of that: it finds the
 * tree again by its recorded position, so the forest must still be intact, and it sets
 * balancedPeak from the final node maximum.
 */
#include "report/forest_stats.h"

#include <string>

#include "numtext/numtext.h"
#include "report/tree_walk.h"

namespace quorvander {

namespace {

// Folds one value into a maximum: a strictly greater value takes it over with
// its two companions, an equal one only adds to the count of trees.
bool foldMaximum(uint32_t value, uint32_t companionA, uint32_t companionB, uint32_t& maximum,
                 uint32_t& trees, uint32_t& firstA, uint32_t& firstB) {
    // Values 5, 7, 7 end with maximum 7, a count of 2 and the companions of the second tree. The
    // result tells the caller whether the maximum moved.
    if (value > maximum) {
        maximum = value;
        trees = 1;
        firstA = companionA;
        firstB = companionB;
        return true;
    }
    if (value == maximum) ++trees;
    return false;
}

}  // namespace

void recordTree(ForestStats& s, const TreePosition& position, const TreeMeasure& m) {
    s.leafTotal += m.leaves;
    foldMaximum(m.nodes, m.peak, m.leaves, s.maxNodes, s.maxNodesTrees, s.maxNodesPeak,
                s.maxNodesLeaves);
    // Only a strictly higher tree moves the position, so tallestAt stays at the first of equally
    // tall ones.
    if (foldMaximum(m.peak, m.nodes, m.leaves, s.maxPeak, s.maxPeakTrees, s.maxPeakNodes,
                    s.maxPeakLeaves)) {
        s.hasTallest = true;
        s.tallestAt = position;
    }
    foldMaximum(m.leaves, m.nodes, m.peak, s.maxLeaves, s.maxLeavesTrees, s.maxLeavesNodes,
                s.maxLeavesPeak);
}

namespace {

// A later part's maximum takes over only when it is greater, as one of its
// trees would have; an equal one adds its tie count.
bool mergeMaximum(uint32_t value, uint32_t trees, uint32_t companionA, uint32_t companionB,
                  uint32_t& maximum, uint32_t& allTrees, uint32_t& firstA, uint32_t& firstB) {
    // With 7 reached by 2 trees so far, a later 7 by 3 trees makes the count 5 and keeps the
    // companions; a later 9 by 1 tree replaces everything. A part without trees has maximum 0 and
    // changes nothing.
    if (value > maximum) {
        maximum = value;
        allTrees = trees;
        firstA = companionA;
        firstB = companionB;
        return true;
    }
    if (value == maximum) allTrees += trees;
    return false;
}

}  // namespace

void mergeForestStats(ForestStats& s, const ForestStats& later) {
    s.leafTotal += later.leafTotal;
    mergeMaximum(later.maxNodes, later.maxNodesTrees, later.maxNodesPeak, later.maxNodesLeaves,
                 s.maxNodes, s.maxNodesTrees, s.maxNodesPeak, s.maxNodesLeaves);
    if (mergeMaximum(later.maxPeak, later.maxPeakTrees, later.maxPeakNodes, later.maxPeakLeaves,
                     s.maxPeak, s.maxPeakTrees, s.maxPeakNodes, s.maxPeakLeaves)) {
        s.hasTallest = later.hasTallest;
        s.tallestAt = later.tallestAt;
    }
    mergeMaximum(later.maxLeaves, later.maxLeavesTrees, later.maxLeavesNodes, later.maxLeavesPeak,
                 s.maxLeaves, s.maxLeavesTrees, s.maxLeavesNodes, s.maxLeavesPeak);
}

int floorLog2(uint32_t x) {
    if (x == 0) return -1;
    int r = 0;
    // Halves the range at each step, adding the shift to r. For 1000: above 0xFF, so x becomes 3
    // and r 8; the next two tests fail, and x >= 2 makes it 9, as 512 <= 1000 < 1024.
    if (x > 0xFFFF) { x >>= 16; r = 16; }
    if (x > 0xFF) { x >>= 8; r += 8; }
    if (x > 0xF) { x >>= 4; r += 4; }
    if (x > 3) { x >>= 2; r += 2; }
    if (x >= 2) r += 1;
    return r;
}

bool dumpTallestTree(LogRecord& log, const WordArena& arena, ForestStats& stats, WalkStack& stack) {
    if (stats.hasTallest) {
        const TreePosition& at = stats.tallestAt;
        const uint8_t* block = arena.block;
        NodeRef root = loadRef(block, bucketSlot(arena, at.letterIndex, at.length, at.slot));
        log.put("A(not always THE) Binary-Search-Tree with the longest path(height, PEAK, "
                "number of levels):\n");
        std::string line;  // one line of the drawing, put whole
        // walkBst needs somewhere to put its measures; this tree's are already in `stats`.
        TreeMeasure ignored;
        bool ok = walkBst(block, root, stack, kBstWalkFrames, ignored,
                          [&](NodeRef node, uint32_t depth) {
                              // The depth is the indentation. A root "cat" with only a right child
                              // is drawn as " [cat[ ROOT".
                              line.assign(depth, ' ');
                              line += loadRef(block, node + kBstLeft) != 0 ? ']' : '[';
                              line.append(reinterpret_cast<const char*>(block + node + kBstKey), at.length);
                              line += loadRef(block, node + kBstRight) != 0 ? '[' : ']';
                              line += depth == 1 ? " ROOT\n" : "\n";
                              log.put(line);
                          });
        // Lines already drawn stay in the log; the summary and legend are left out and
        // balancedPeak is not set.
        if (!ok) return false;
    }
    NumberBuffer peak, nodes, leaves;
    log.print("Above Binary-Search-Tree with MaxPEAK = %s has NODEs = %s and LEAFs = %s\n",
              commaText(stats.maxPeak, peak), commaText(stats.maxPeakNodes, nodes),
              commaText(stats.maxPeakLeaves, leaves));
    log.put("Legend:\n"
            "At left side of the word - '[' means no left successor\n"
            "At left side of the word - ']' means left successor exists\n"
            "At right side of the word - ']' means no right successor\n"
            "At right side of the word - '[' means right successor exists\n");
    // The fewest levels that can hold maxNodes nodes: 1023 give 10, 1024 give 11. Without trees it
    // is -1 + 1 = 0.
    stats.balancedPeak = uint32_t(floorLog2(stats.maxNodes) + 1);
    return true;
}

}  // namespace quorvander

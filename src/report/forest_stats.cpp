#include "report/forest_stats.h"

#include "numtext/numtext.h"
#include "report/tree_walk.h"

namespace quorvander {

void recordTree(ForestStats& s, const TreePosition& position, const TreeMeasure& m) {
    s.leafTotal += m.leaves;
    if (m.nodes > s.maxNodes) {
        s.maxNodes = m.nodes;
        s.maxNodesTrees = 1;
        s.maxNodesPeak = m.peak;
        s.maxNodesLeaves = m.leaves;
    } else if (m.nodes == s.maxNodes) {
        ++s.maxNodesTrees;
    }
    if (m.peak > s.maxPeak) {
        s.maxPeak = m.peak;
        s.maxPeakTrees = 1;
        s.maxPeakNodes = m.nodes;
        s.maxPeakLeaves = m.leaves;
        s.hasTallest = true;
        s.tallestAt = position;
    } else if (m.peak == s.maxPeak) {
        ++s.maxPeakTrees;
    }
    if (m.leaves > s.maxLeaves) {
        s.maxLeaves = m.leaves;
        s.maxLeavesTrees = 1;
        s.maxLeavesNodes = m.nodes;
        s.maxLeavesPeak = m.peak;
    } else if (m.leaves == s.maxLeaves) {
        ++s.maxLeavesTrees;
    }
}

int floorLog2(uint32_t x) {
    if (x == 0) return -1;
    int r = 0;
    if (x > 0xFFFF) { x >>= 16; r = 16; }
    if (x > 0xFF) { x >>= 8; r += 8; }
    if (x > 0xF) { x >>= 4; r += 4; }
    if (x > 3) { x >>= 2; r += 2; }
    if (x >= 2) r += 1;
    return r;
}

bool dumpTallestTree(FILE* log, const WordArena& arena, ForestStats& stats, WalkStack& stack) {
    if (stats.hasTallest) {
        const TreePosition& at = stats.tallestAt;
        const uint8_t* block = arena.block;
        NodeRef root = loadRef(block, bucketSlot(arena, at.letterIndex, at.length, at.slot));
        std::fputs("A(not always THE) Binary-Search-Tree with the longest path(height, PEAK, "
                   "number of levels):\n", log);
        char line[kMaxWordLength + 8];
        TreeMeasure ignored;
        bool ok = walkBst(block, root, stack, kBstWalkFrames, ignored,
                          [&](NodeRef node, uint32_t depth) {
                              for (uint32_t i = 0; i < depth; ++i) std::fputc(' ', log);
                              uint32_t n = 0;
                              line[n++] = loadRef(block, node + kBstLeft) != 0 ? ']' : '[';
                              for (uint32_t i = 0; i < at.length; ++i)
                                  line[n++] = char(block[node + kBstKey + i]);
                              line[n++] = loadRef(block, node + kBstRight) != 0 ? '[' : ']';
                              line[n] = '\0';
                              std::fputs(line, log);
                              std::fputs(depth == 1 ? " ROOT\n" : "\n", log);
                          });
        if (!ok) return false;
    }
    NumberBuffer peak, nodes, leaves;
    std::fprintf(log, "Above Binary-Search-Tree with MaxPEAK = %s has NODEs = %s and LEAFs = %s\n",
                 commaText(stats.maxPeak, peak), commaText(stats.maxPeakNodes, nodes),
                 commaText(stats.maxPeakLeaves, leaves));
    std::fputs("Legend:\n"
               "At left side of the word - '[' means no left successor\n"
               "At left side of the word - ']' means left successor exists\n"
               "At right side of the word - ']' means no right successor\n"
               "At right side of the word - '[' means right successor exists\n",
               log);
    stats.balancedPeak = uint32_t(floorLog2(stats.maxNodes) + 1);
    return true;
}

}  // namespace quorvander

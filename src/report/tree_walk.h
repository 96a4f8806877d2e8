// The two tree walks of the flush, on the fixed WalkStack, without recursion.
#pragma once
#include <cstdint>

#include "report/forest_stats.h"
#include "store/arena.h"
#include "store/bst.h"
#include "store/btree.h"
#include "store/walk_stack.h"

namespace quorvander {

constexpr uint32_t kBstWalkFrames = kWalkStackCells / 4;  // 49,152
constexpr uint32_t kBtreeWalkEntries = kWalkStackCells;  // 196,608

// In-order walk taken right side first, so words come out in decreasing
// order. A frame is (node, right, left, depth). Calls visit(node, depth) for
// each node and fills `m`. Returns false when a frame beyond `frameLimit`
// would be pushed.
template <class Visit>
bool walkBst(const uint8_t* block, NodeRef root, WalkStack& stack, uint32_t frameLimit,
             TreeMeasure& m, Visit&& visit) {
    uint32_t* cells = stack.cells;
    uint32_t frames = 0, depth = 0;
    m = TreeMeasure{};
    NodeRef node = root;
    for (;;) {
        while (node != 0) {
            if (frames == frameLimit) return false;
            NodeRef left = loadRef(block, node + kBstLeft);
            NodeRef right = loadRef(block, node + kBstRight);
            if (left == 0 && right == 0) ++m.leaves;
            if (++depth > m.peak) m.peak = depth;
            uint32_t* f = cells + 4 * frames++;
            f[0] = node;
            f[1] = right;
            f[2] = left;
            f[3] = depth;
            node = right;
        }
        if (frames == 0) return true;
        const uint32_t* f = cells + 4 * --frames;
        depth = f[3];
        visit(f[0], depth);
        ++m.nodes;
        node = f[2];
    }
}

// Post-order walk from `right` to `left` that clears every link it follows,
// dismantling the tree. Calls visit(keyOffset) for key1 and then key2 of
// each node after all of its subtrees. Returns false when an entry beyond
// `entryLimit` would be pushed.
template <class Visit>
bool walkBtree(uint8_t* block, NodeRef root, uint32_t length, WalkStack& stack,
               uint32_t entryLimit, Visit&& visit) {
    uint32_t* cells = stack.cells;
    uint32_t entries = 0;
    const uint32_t key2 = btreeKey2(length);
    NodeRef node = root;
    for (;;) {
        while (node != 0) {
            if (entries == entryLimit) return false;
            cells[entries++] = node;
            if (block[node + key2] == 0) storeRef(block, node + kBtRight, 0);
            NodeRef next = 0;
            for (uint32_t link : {kBtRight, kBtMiddle, kBtLeft}) {
                next = loadRef(block, node + link);
                if (next != 0) {
                    storeRef(block, node + link, 0);
                    break;
                }
            }
            node = next;
        }
        if (entries == 0) return true;
        NodeRef top = cells[--entries];
        if (loadRef(block, top + kBtLeft) != 0 || loadRef(block, top + kBtMiddle) != 0 ||
            loadRef(block, top + kBtRight) != 0) {
            node = top;
            continue;
        }
        visit(top + kBtKey1);
        if (block[top + key2] != 0) visit(top + key2);
    }
}

}  // namespace quorvander

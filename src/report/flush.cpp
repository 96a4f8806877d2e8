#include "report/flush.h"

#include <cstdlib>
#include <cstring>

#include "report/tree_walk.h"

namespace quorvander {
namespace {

bool fourSlotsEmpty(const uint8_t* slots) {
    uint64_t a, b;
    std::memcpy(&a, slots, 8);
    std::memcpy(&b, slots + 8, 8);
    return (a | b) == 0;
}

}  // namespace

FlushStatus writeUnsortedWords(WordArena& arena, TreeMethod method, WalkStack& stack,
                               WordWriter& out, FlushTotals& totals, ForestStats& stats) {
    uint8_t* block = arena.block;
    totals = FlushTotals{};
    for (int p = 0; p < kPools; ++p) {
        int letter = p / kMaxWordLength;
        uint32_t length = uint32_t(p % kMaxWordLength) + 1;
        uint32_t table = poolStart(arena, letter, length);
        for (uint32_t slot = 0; slot < kSlotsPerTable; ++slot) {
            // Most slots are empty: four at a time are passed over together.
            if (slot % 4 == 0 && fourSlotsEmpty(block + table + 4 * slot)) {
                slot += 3;
                continue;
            }
            NodeRef root = loadRef(block, table + 4 * slot);
            if (root == 0) continue;
            ++totals.trees;
            if (method == TreeMethod::X) {
                TreeMeasure m;
                bool ok = walkBst(block, root, stack, kBstWalkFrames, m,
                                  [&](NodeRef node, uint32_t) {
                                      out.line(block + node + kBstKey, length);
                                      totals.wordBytes += length;
                                  });
                if (!ok) return FlushStatus::BstOverflow;
                recordTree(stats, TreePosition{letter, length, slot}, m);
            } else {
                bool ok = walkBtree(block, root, length, stack, kBtreeWalkEntries,
                                    [&](uint32_t key) {
                                        out.line(block + key, length);
                                        totals.wordBytes += length;
                                    });
                if (!ok) return FlushStatus::BtreeOverflow;
            }
        }
    }
    return FlushStatus::Done;
}

FILE* flushUnsortedWords(FILE* console, WordArena& arena, TreeMethod method,
                         const char* outputPath, WalkStack& stack, FlushTotals& totals,
                         ForestStats& stats) {
    std::fputs("Flushing unsorted words ...\n", console);
    FILE* out = std::fopen(outputPath, "wb+");
    if (out == nullptr) {
        std::fprintf(console, "Quorvander: Can't create file %s \n", outputPath);
        std::exit(1);
    }
    WordWriter writer(out);
    FlushStatus status = writeUnsortedWords(arena, method, stack, writer, totals, stats);
    bool written = writer.finish();
    if (status == FlushStatus::BstOverflow) {
        std::fputs("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n", console);
        std::exit(13);
    }
    if (status == FlushStatus::BtreeOverflow) {
        std::fputs("\nQuorvander: Failure! B-tree simulated stack overflow, too high B-tree!\n",
                   console);
        std::exit(13);
    }
    if (!written) {
        std::fprintf(console, "Quorvander: Can't write file %s \n", outputPath);
        std::exit(1);
    }
    return out;
}

}  // namespace quorvander

// The one fixed stack of the run: the B-tree insertion path during the scan,
// then the tree walks of the flush and of the tallest-tree dump.
#pragma once
#include <cstdint>
#include <memory>

namespace quorvander {

constexpr uint32_t kWalkStackCells = 196608;

struct WalkStack {
    uint32_t cells[kWalkStackCells];
};

// Its cells are written before they are read, so they are left as the
// system gives them: untouched pages cost no memory.
inline std::unique_ptr<WalkStack> makeWalkStack() { return std::unique_ptr<WalkStack>(new WalkStack); }

}  // namespace quorvander

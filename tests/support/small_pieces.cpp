// Linked into Quorvander-small-pieces: pieces of 64 bytes, a window of 3
// chunks and a pool a flush run, set before main runs.
#include "pipeline/chunk.h"

namespace {

const bool kSmallPieces = [] {
    quorvander::pieceOptions() = quorvander::PieceOptions{64, 3, 1};
    return true;
}();

}  // namespace

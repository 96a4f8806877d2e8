// Linked into Quorvander-small-pieces: pieces of 64 bytes and a window of
// 3 chunks, set before main runs.
#include "pipeline/chunk.h"

namespace {

const bool kSmallPieces = [] {
    quorvander::pieceOptions() = quorvander::PieceOptions{64, 3};
    return true;
}();

}  // namespace

/*
 * Cuts a file into pieces sized from position, which the caller must advance by count to stay
 * level with the stream.
 */
#include "scan/block_reader.h"

namespace quorvander {

Piece readPiece(CurrentFile& file, ReadBuffer& buffer) {
    if (file.position >= file.size) return {PieceStatus::End, nullptr, 0};
    uint64_t remaining = file.size - file.position;
    size_t want = remaining > kReadBlockBytes ? kReadBlockBytes : size_t(remaining);
    size_t got = std::fread(buffer.block, 1, want, file.stream);
    // A short read still counts as Bytes; its error shows once a call gets nothing.
    if (got == 0) {
        return {std::ferror(file.stream) ? PieceStatus::ReadError : PieceStatus::End, nullptr, 0};
    }
    return {PieceStatus::Bytes, buffer.block, got};
}

}  // namespace quorvander

// Reads a listed file in blocks of 98,304 bytes into one buffer for the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quorvander {

constexpr size_t kReadBlockBytes = 98304;

struct ReadBuffer {
    uint8_t block[kReadBlockBytes];
};

// The listed file being scanned.
struct CurrentFile {
    FILE* stream = nullptr;
    uint64_t size = 0;      // measured once, when the file is opened
    uint64_t position = 0;  // bytes already handed to the tokenizer
};

enum class PieceStatus { Bytes, End, ReadError };

struct Piece {
    PieceStatus status;
    const uint8_t* bytes;
    size_t count;
};

// The next piece of the file: a whole block while more than a block remains,
// then the rest in one read. Never delivers a byte past the measured size;
// a file that has shrunk ends at its real end. Does not advance position.
Piece readPiece(CurrentFile& file, ReadBuffer& buffer);

}  // namespace quorvander

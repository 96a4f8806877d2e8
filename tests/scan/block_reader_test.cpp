/*
 * Checks that a stream read piece by piece gives back its bytes, within the size measured
 * beforehand. The tests write a known pattern to a temporary file, rewind it and read it through
 * one buffer until a piece has no bytes. File and measured size are passed separately, which lets
 * a test pretend that the file grew or shrank after it was measured.
 */
#include "scan/block_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace quorvander {
namespace {

// The first term alone repeats every 256 bytes; i / 251 shifts it, so that a repeated or swapped
// block does not compare equal.
std::vector<uint8_t> patterned(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 131 + i / 251);
    return bytes;
}

// Reads a stream of the given bytes the way the scan does.
std::vector<uint8_t> readAll(FILE* f, uint64_t size, std::vector<size_t>* pieces = nullptr) {
    auto buffer = std::make_unique<ReadBuffer>();
    CurrentFile file{f, size, 0};
    std::vector<uint8_t> out;
    for (;;) {
        Piece p = readPiece(file, *buffer);
        // A read error ends this loop just as the end of the file does, so the error test calls
        // readPiece itself.
        if (p.status != PieceStatus::Bytes) break;
        out.insert(out.end(), p.bytes, p.bytes + p.count);
        if (pieces) pieces->push_back(p.count);
        // Moving the position on is the caller's task.
        file.position += p.count;
    }
    return out;
}

TEST(BlockReader, DeliversEveryByteOnceInOrder) {
    // The sizes lie on and around the block borders, where a short or an empty last piece appears.
    for (size_t n : {size_t(0), size_t(1), kReadBlockBytes - 1, kReadBlockBytes, kReadBlockBytes + 1,
                     2 * kReadBlockBytes, 2 * kReadBlockBytes + 1}) {
        std::vector<uint8_t> bytes = patterned(n);
        FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        if (n != 0) std::fwrite(bytes.data(), 1, n, f);
        // A stream needs repositioning between writing and reading.
        std::rewind(f);
        std::vector<size_t> pieces;
        EXPECT_EQ(readAll(f, n, &pieces), bytes) << n;
        // Only the last piece may be short. Writing i + 1 on the left avoids the wrap of size() -
        // 1 when there are no pieces.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i], kReadBlockBytes) << n;
        std::fclose(f);
    }
}

TEST(BlockReader, NeverDeliversBytesPastTheMeasuredSize) {
    std::vector<uint8_t> bytes = patterned(3 * kReadBlockBytes);
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    // The second piece may hold only 5 bytes, though the file has two more blocks' worth.
    const uint64_t measured = kReadBlockBytes + 5;  // the file grew after measuring
    std::vector<uint8_t> got = readAll(f, measured);
    EXPECT_EQ(got, std::vector<uint8_t>(bytes.begin(), bytes.begin() + measured));
    std::fclose(f);
}

TEST(BlockReader, AShrunkFileEndsAtItsRealEnd) {
    std::vector<uint8_t> bytes = patterned(kReadBlockBytes / 2);
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    EXPECT_EQ(readAll(f, 4 * kReadBlockBytes), bytes);
    std::fclose(f);
}

TEST(BlockReader, AFailedReadIsAReadErrorNotTheEnd) {
    // A directory opens as a stream, and reading it fails (EISDIR).
    FILE* f = std::fopen(::testing::TempDir().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    auto buffer = std::make_unique<ReadBuffer>();
    // The nonzero size makes the reader attempt a read.
    CurrentFile file{f, 2 * kReadBlockBytes, 0};
    EXPECT_EQ(readPiece(file, *buffer).status, PieceStatus::ReadError);
    std::fclose(f);
}

}  // namespace
}  // namespace quorvander

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "scan/scan.h"

namespace quorvander {
namespace {

// The paths a list names, a line too long marked with a "!" in front,
// with the list handed over in pieces of `piece` bytes.
std::vector<std::string> pathsInPieces(const std::string& list, size_t piece) {
    std::vector<std::string> paths;
    ListLineReader reader;
    auto onPath = [&](const char* p, bool tooLong) { paths.emplace_back((tooLong ? "!" : "") + std::string(p)); };
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
    for (size_t at = 0; at < list.size(); at += piece) reader.take(bytes + at, std::min(piece, list.size() - at), onPath);
    reader.finish(onPath);
    return paths;
}

// The paths of the list handed over whole; every cut into pieces must give the same.
std::vector<std::string> pathsOf(const std::string& list) {
    std::vector<std::string> whole = pathsInPieces(list, std::max<size_t>(list.size(), 1));
    for (size_t piece : {1, 2, 3, 7, 64})
        EXPECT_EQ(pathsInPieces(list, piece), whole) << "in pieces of " << piece;
    return whole;
}

TEST(ListLineReader, TakesLinesEndedByLfOrCrLf) {
    EXPECT_EQ(pathsOf("a.txt\nb.txt\n"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(pathsOf("a.txt\r\nb.txt\r\n"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(pathsOf("a\r.t\rxt\n"), (std::vector<std::string>{"a.txt"}));
}

TEST(ListLineReader, SkipsEmptyLinesAndTakesTheLastLineWithoutLf) {
    EXPECT_EQ(pathsOf("\n\r\n\r\r\na\n\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pathsOf("a\nb\r"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pathsOf("a\n\r\r"), std::vector<std::string>{"a"}) << "a last line of CRs is empty";
    EXPECT_EQ(pathsOf(""), std::vector<std::string>{});
}

TEST(ListLineReader, KeepsBlanksAndMarksLinesLongerThan255Characters) {
    std::string p255(255, 'p'), p256(256, 'q');
    EXPECT_EQ(pathsOf(p255 + "\n"), std::vector<std::string>{p255});
    EXPECT_EQ(pathsOf(p256 + "\nnext \n"), (std::vector<std::string>{"!" + p256.substr(0, 255), "next "}));
    EXPECT_EQ(pathsOf("ok\n" + std::string(100000, 'x')),
              (std::vector<std::string>{"ok", "!" + std::string(255, 'x')}));
}

TEST(ListLineReader, PassesOverAByteOrderMarkAtTheStartOnly) {
    const std::string mark = "\xEF\xBB\xBF";
    EXPECT_EQ(pathsOf(mark + "a\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pathsOf("a\n" + mark + "b\n"), (std::vector<std::string>{"a", mark + "b"}));
    EXPECT_EQ(pathsOf("\xEF\xBBx\n"), std::vector<std::string>{"\xEF\xBBx"}) << "a broken mark is path";
    EXPECT_EQ(pathsOf("\xEF"), std::vector<std::string>{"\xEF"});
    EXPECT_EQ(pathsOf(mark), std::vector<std::string>{});
}

// The paths that a list in a regular file gives through the scans' block
// reads, with the list's bytes taken up to the end of each line.
struct ReadBack {
    std::vector<std::string> paths;
    std::vector<uint64_t> taken;
};
ReadBack readThroughBlocks(const std::string& text) {
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    FileList list{f, text.size(), {}};
    ReadBack back;
    ListLineReader reader;
    auto onPath = [&](const char* p, bool tooLong) {
        back.paths.emplace_back((tooLong ? "!" : "") + std::string(p));
        back.taken.push_back(reader.taken());
    };
    forEachListBlock(list, [&](const uint8_t* bytes, size_t n) {
        reader.take(bytes, n, onPath);
        return true;
    });
    reader.finish(onPath);
    std::fclose(f);
    return back;
}

// What the block reads could break: lines, CR LF pairs, the mark and long
// lines cut by a block's end, and lists of exactly a block or more.
TEST(ListBlocks, LinesCutByABlockEndAreWhole) {
    const size_t block = kListBlockBytes;
    auto filler = [](size_t n) { return std::string(n - 1, 'f') + "\n"; };  // n bytes, one line
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string list;
    } cases[] = {
        {"a line across the end", filler(block - 3) + "across\nz\n"},
        {"CR LF across the end", filler(block - 2) + "a\r\nb\n"},
        {"LF first in the next block", filler(block - 3) + "ab\nc"},
        {"exactly a block, LF last", filler(block - 4) + "abc\n"},
        {"exactly a block, no LF last", filler(block - 3) + "abc"},
        {"a block and one byte", filler(block) + "x"},
        {"a long line across the end", filler(block - 100) + std::string(300, 'l') + "\nnext\n"},
        {"a long line of many blocks", "first\n" + std::string(3 * block + 5, 'm') + "\nlast"},
        {"a mark then a line across", mark + filler(block - 5) + "xyz\n"},
        {"three blocks of short lines", [] { std::string s; while (s.size() < 3 * kListBlockBytes) s += "p\r\nq\n"; return s; }()},
    };
    for (const auto& c : cases) {
        ReadBack back = readThroughBlocks(c.list);
        EXPECT_EQ(back.paths, pathsInPieces(c.list, c.list.size())) << c.name;
        // The bytes taken at a line are those up to its LF, or the whole list for the last line.
        std::vector<uint64_t> expected;
        uint64_t line = 0, from = 0;
        for (size_t i = 0; i <= c.list.size(); ++i) {
            if (i < c.list.size() && c.list[i] != '\n') continue;
            uint64_t end = i < c.list.size() ? i + 1 : i;
            std::string text = c.list.substr(from, end - from);
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            if (line == 0 && text.compare(0, 3, mark) == 0) text.erase(0, 3);
            if (text != "" && text != "\n") expected.push_back(end);
            from = end;
            ++line;
        }
        EXPECT_EQ(back.taken, expected) << c.name;
    }
}

}  // namespace
}  // namespace quorvander

/*
 * Builds lines by chained calls on LineText and compares the collected characters, which textOf
 * copies out by pointer and size. The cases cover number forms, the limit on length and writing to
 * a stream.
 */
#include "numtext/line_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quorvander {
namespace {

std::string textOf(const LineText& line) { return std::string(line.data(), line.size()); }

TEST(LineText, JoinsTextCharactersAndNumbersInOrder) {
    LineText line;
    line.character('/').text("; Word count: ").comma(1048576).text(" of them ").comma(0)
        .text(" distinct; Done: ").plain(64).text("/64").character('\r');
    EXPECT_EQ(textOf(line), "/; Word count: 1,048,576 of them 0 distinct; Done: 64/64\r");
}

TEST(LineText, NumbersTakeTheirWholeWidth) {
    LineText line;
    line.comma(UINT64_MAX).character(' ').plain(UINT64_MAX).character(' ').plain(0);
    EXPECT_EQ(textOf(line), "18,446,744,073,709,551,615 18446744073709551615 0");
}

TEST(LineText, TextPastTheCapacityIsDropped) {
    const std::string piece(100, 'a');
    LineText line;
    // Six pieces make 600 characters, more than the capacity, so the newline and the number that
    // follow must leave no trace.
    for (int i = 0; i < 6; ++i) line.text(piece.c_str());
    line.character('\n').comma(1000);
    EXPECT_EQ(line.size(), LineText::kCapacity);
    EXPECT_EQ(textOf(line), std::string(LineText::kCapacity, 'a'));
}

TEST(LineText, PutWritesTheLineWholeAfterWhatTheStreamHolds) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("before\n", f);
    EXPECT_TRUE(LineText().text("Size of Input TEXTual file: ").comma(33554432).character('\n').put(f));
    // An empty line counts as written and adds nothing to the file.
    EXPECT_TRUE(LineText().put(f));
    // C requires a reposition or a flush between writing to a stream and reading from it.
    std::rewind(f);
    char back[128] = {};
    size_t got = std::fread(back, 1, sizeof back, f);
    std::fclose(f);
    EXPECT_EQ(std::string(back, got), "before\nSize of Input TEXTual file: 33,554,432\n");
}

}  // namespace
}  // namespace quorvander

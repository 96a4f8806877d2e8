#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan.h"

namespace quorvander {
namespace {

// The paths a list names, a line too long marked with a "!" in front.
std::vector<std::string> pathsOf(const std::string& list) {
    std::vector<std::string> paths;
    ListLineReader reader;
    auto onPath = [&](const char* p, bool tooLong) { paths.emplace_back((tooLong ? "!" : "") + std::string(p)); };
    for (char c : list) reader.take(uint8_t(c), onPath);
    reader.finish(onPath);
    return paths;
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

}  // namespace
}  // namespace quorvander

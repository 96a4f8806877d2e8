#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan.h"

namespace quorvander {
namespace {

std::vector<std::string> pathsOf(const std::string& list) {
    std::vector<std::string> paths;
    ListLineReader reader;
    for (char c : list) reader.take(uint8_t(c), [&](const char* p) { paths.emplace_back(p); });
    return paths;
}

TEST(ListLineReader, TakesLinesEndedByLfOrCrLf) {
    EXPECT_EQ(pathsOf("a.txt\nb.txt\n"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(pathsOf("a.txt\r\nb.txt\r\n"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(pathsOf("a\r.t\rxt\n"), (std::vector<std::string>{"a.txt"}));
}

TEST(ListLineReader, SkipsEmptyLinesAndTheLastLineWithoutLf) {
    EXPECT_EQ(pathsOf("\n\r\n\r\r\na\n\nb"), (std::vector<std::string>{"a"}));
}

TEST(ListLineReader, KeepsBlanksAndTakesPathsOfUpTo255Characters) {
    std::string p255(255, 'p'), p256(256, 'q');
    EXPECT_EQ(pathsOf(p255 + "\n"), std::vector<std::string>{p255});
    EXPECT_EQ(pathsOf(p256 + "\nnext \n"), std::vector<std::string>{"next "});
    EXPECT_EQ(pathsOf(std::string(100000, 'x') + "\nok\n"), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace quorvander

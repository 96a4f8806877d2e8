#include "port/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvander {
namespace {

struct ShownCase {
    std::string name;
    std::string shown;
};

TEST(EscapedName, ShowsControlBytesEscapedAndEverythingElseAsItIs) {
    const ShownCase cases[] = {
        {"\x1b[2Jclear.txt", "\\e[2Jclear.txt"},
        {"two\nlines", "two\\nlines"},
        {"cr\r", "cr\\r"},
        {"a\tb", "a\\tb"},
        {"bell\a", "bell\\x07"},
        {"del\x7f", "del\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        {std::string("nul\0after", 9), "nul\\x00after"},
        {"plain name.txt", "plain name.txt"},
        {"", ""},
        {"λέξεις-日本.txt", "λέξεις-日本.txt"},
        {"\xff\x80 bytes above 0x7f", "\xff\x80 bytes above 0x7f"},
        {"C:\\corpus\\x07.txt", "C:\\corpus\\x07.txt"},
        {"~ space !", "~ space !"},
    };
    for (const ShownCase& c : cases) EXPECT_EQ(escapedName(c.name), c.shown) << "case " << &c - cases;
}

}  // namespace
}  // namespace quorvander

/*
 * Checks how the program's command-line parameters become a configuration, and where the memory
 * parameter stops being usable. One table runs whole parameter lists through parseArguments and
 * compares the resulting settings. The second test calls parseMemoryPerLetter directly, because it
 * needs values on both sides of the upper limit and beyond 32 bits.
 */
#include "driver/cli.h"

#include <gtest/gtest.h>

#include <vector>

#include "sort/sortphase.h"

namespace quorvander {
namespace {

struct Case {
    std::vector<const char*> optional;  // parameters 3, 4 and 5
    int32_t kb;
    SortMethod sort;
    TreeMethod tree;
};

TEST(ParseArguments, ParameterTable) {
    // Optional parameters may be left out from the front: "y" alone selects tree Y and keeps 1023
    // KB and sort D. Numbers below 1023 are raised to it, so 1022, 0 and -1 all expect 1023.
    const Case cases[] = {
        {{}, 1023, SortMethod::D, TreeMethod::X},
        {{"2048"}, 2048, SortMethod::D, TreeMethod::X},
        {{"Y"}, 1023, SortMethod::D, TreeMethod::Y},
        {{"y"}, 1023, SortMethod::D, TreeMethod::Y},
        {{"c"}, 1023, SortMethod::C, TreeMethod::X},
        {{"2048", "A"}, 2048, SortMethod::A, TreeMethod::X},
        {{"2048", "y"}, 2048, SortMethod::D, TreeMethod::Y},
        {{"2048", "C", "Y"}, 2048, SortMethod::C, TreeMethod::Y},
        {{"2048", "Cat", "Yes"}, 2048, SortMethod::C, TreeMethod::Y},
        {{"1022"}, 1023, SortMethod::D, TreeMethod::X},
        {{"0"}, 1023, SortMethod::D, TreeMethod::X},
        {{"-1"}, 1023, SortMethod::D, TreeMethod::X},
        {{"abc"}, 1023, SortMethod::A, TreeMethod::X},  // the sort letter is the first character
        {{"1023"}, 1023, SortMethod::D, TreeMethod::X},
        {{"1024"}, 1024, SortMethod::D, TreeMethod::X},
        {{"2048K"}, 2048, SortMethod::D, TreeMethod::X},
        {{"  +3000"}, 3000, SortMethod::D, TreeMethod::X},
        {{""}, 1023, SortMethod::D, TreeMethod::X},
        {{"10506", "b", "x"}, 10506, SortMethod::B, TreeMethod::X},
    };
    for (const Case& c : cases) {
        // The list starts with the list path; no program name precedes it.
        std::vector<const char*> params = {"list", "out"};
        params.insert(params.end(), c.optional.begin(), c.optional.end());
        ParsedArguments p = parseArguments(int(params.size()), params.data());
        std::string label = c.optional.empty() ? "none" : c.optional[0];
        EXPECT_EQ(p.memory, MemoryParameter::Usable) << label;
        EXPECT_EQ(p.config.listPath, "list");
        EXPECT_EQ(p.config.outputPath, "out");
        EXPECT_EQ(p.config.memoryPerLetterKB, c.kb) << label;
        EXPECT_EQ(sortMethodOf(p.config.sortLetter), c.sort) << label;
        EXPECT_EQ(p.config.treeMethod, c.tree) << label;
    }
}

TEST(ParseMemoryPerLetter, ValuesTooLargeForTheArenaAreRefusedNotWrapped) {
    // 4294968319 is 2^32 + 1023, so cut to 32 bits it would pass as a plausible 1023.
    for (const char* text : {"10507", "2147483648", "4294968319", "99999999999999999999", "000010507"}) {
        int32_t kb = 0;
        EXPECT_EQ(parseMemoryPerLetter(text, kb), MemoryParameter::TooLarge) << text;
    }
    // -2147483649 would wrap to 2147483647 in 32 bits, yet must count as small.
    struct Usable { const char* text; int32_t kb; } usable[] = {
        {"-2147483649", 1023}, {"-99999999999999999999", 1023}, {"10506", 10506}, {"0010506", 10506}};
    for (const Usable& u : usable) {
        // No row expects 0, so a result left unwritten fails below.
        int32_t kb = 0;
        EXPECT_EQ(parseMemoryPerLetter(u.text, kb), MemoryParameter::Usable) << u.text;
        EXPECT_EQ(kb, u.kb) << u.text;
    }
}

}  // namespace
}  // namespace quorvander

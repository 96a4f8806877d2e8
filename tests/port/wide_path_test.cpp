/*
 * Runs decodeUtf8 and extendedPath over the tables of wide_path_cases.h. Both sides of a
 * comparison go through shown(), so a failure prints readable ASCII instead of raw UTF-16 units.
 */
#include <gtest/gtest.h>

#include <string>

#include "port/wide_path.h"
#include "wide_path_cases.h"

namespace quorvander {
namespace {

// UTF-16 for a failure message: ASCII as it is, the rest as \uXXXX.
std::string shown(std::u16string_view units) {
    std::string text;
    for (char16_t u : units) {
        if (u >= 0x20 && u < 0x7F) {
            text += char(u);
        } else {
            // A unit is at most FFFF, so the escape takes six characters and a terminator.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", unsigned(u));
            text += code;
        }
    }
    return text;
}

TEST(DecodeUtf8, TakesWellFormedUtf8AndRefusesEverythingElse) {
    for (const cases::Utf8Case& c : cases::kUtf8Cases) {
        std::optional<std::u16string> units = decodeUtf8(c.bytes);
        // Stops at the first disagreement, so c.units is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(units.has_value(), c.units.has_value()) << "case " << &c - cases::kUtf8Cases;
        if (units) {
            EXPECT_EQ(shown(*units), shown(*c.units)) << "case " << &c - cases::kUtf8Cases;
        }
    }
}

TEST(ExtendedPath, FollowsTheTable) {
    for (const cases::PathCase& c : cases::kPathCases) {
        EXPECT_EQ(shown(extendedPath(c.path, c.currentDirectory)), shown(c.extended))
            << "path " << shown(c.path) << " in " << shown(c.currentDirectory);
    }
}

}  // namespace
}  // namespace quorvander

/*
 * Checks the number formatters against literal strings, all of them writing into a NumberBuffer
 * supplied by the caller. The comma form ends at a fixed place and returns a pointer to its first
 * digit, so the tests check positions as well as text. The zero-padded form has a fixed width, and
 * zeroField shows only its end.
 */
#include "numtext/numtext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quorvander {
namespace {

struct CommaCase {
    uint64_t value;
    const char* text;
};

TEST(CommaForm, GroupsDigitsInThreesRightAligned) {
    const CommaCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {6602752, "6,602,752"},
        {223674511360ULL, "223,674,511,360"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) {
        NumberBuffer b;
        const char* text = _ui64toaZOLTcomma(c.value, b.text, 10);
        EXPECT_STREQ(text, c.text) << c.value;
        // The terminator stands at index 26 whatever the length: "1,000" has five characters and
        // starts at 21, while the 20 digits and 6 commas of UINT64_MAX start at 0.
        EXPECT_EQ(text + std::string(c.text).size(), b.text + 26) << "last digit at position 25";
    }
}

TEST(CommaForm, LargestValueFillsTheWholeBuffer) {
    NumberBuffer b;
    EXPECT_EQ(_ui64toaZOLTcomma(UINT64_MAX, b.text, 10), b.text);
}

TEST(ZeroPaddedForm, HasTwentyDigitsAndSixCommas) {
    NumberBuffer b;
    EXPECT_STREQ(_ui64toaZOLTzerocomma(0, b.text, 10), "00,000,000,000,000,000,000");
    EXPECT_STREQ(_ui64toaZOLTzerocomma(UINT64_MAX, b.text, 10), "18,446,744,073,709,551,615");
}

struct FieldCase {
    uint64_t value;
    int offset;
    const char* text;
};

TEST(ZeroPaddedForm, SuffixFieldsShowLowOrderDigits) {
    const FieldCase cases[] = {
        {0, kTwoDigitField, "00"},   {33, kFiveCharField, "0,033"}, {33, kTwoDigitField, "33"},
        {9, kTwoDigitField, "09"},   {12345, kFiveCharField, "2,345"}, {100, kTwoDigitField, "00"},
        {1750, kFiveCharField, "1,750"},
    };
    for (const auto& c : cases) {
        NumberBuffer b;
        // Higher digits are cut off without notice: 12345 pads to 00,000,000,000,000,012,345,
        // whose last five characters are 2,345.
        EXPECT_STREQ(zeroField(c.value, b, c.offset), c.text) << c.value << " at " << c.offset;
    }
}

TEST(PlainForms, SignsAndRadices) {
    NumberBuffer b;
    EXPECT_STREQ(_i64toaZOLT(INT64_MIN, b.text, 10), "-9223372036854775808");
    // Only radix 10 gives a minus sign here; in radix 16 the value appears as its 64-bit two's
    // complement.
    EXPECT_STREQ(_i64toaZOLT(-255, b.text, 16), "ffffffffffffff01");
    EXPECT_STREQ(_i64toaZOLT(-7, b.text, 10), "-7");
    EXPECT_STREQ(_ui64toaZOLT(5, b.text, 2), "101");
    EXPECT_STREQ(_ui64toaZOLT(255, b.text, 16), "ff");
    EXPECT_STREQ(_ui64toaZOLT(0, b.text, 10), "0");
    EXPECT_STREQ(_ui64toaZOLT(35, b.text, 36), "z");
    x64toaZOLT(uint64_t(-42), b.text, 10, true);
    EXPECT_STREQ(b.text, "-42");
}

TEST(CommaForm, FrontOfBufferKeepsThePlainDigits) {
    NumberBuffer b;
    const char* text = _ui64toaZOLTcomma(1234567, b.text, 10);
    EXPECT_STREQ(text, "1,234,567");
    // The plain digits and their terminator take indexes 0 to 7 and the comma form starts at 17,
    // so both survive. A longer number's comma form can reach the front.
    EXPECT_STREQ(b.text, "1234567");
}

}  // namespace
}  // namespace quorvander

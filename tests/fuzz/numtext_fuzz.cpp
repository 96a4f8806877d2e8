// Every conversion of the number text, for values and radices taken from
// the input, against snprintf (radices 8, 10 and 16) and against strtoull
// read-back (every radix). Results go into buffers of exactly the size the
// callers provide, so a sanitizer build catches any write past them.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "numtext/numtext.h"

namespace {

using namespace quorvander;

// The digits snprintf gives, for the radices it knows; empty otherwise.
std::string printfDigits(uint64_t v, unsigned radix) {
    char text[80];
    switch (radix) {
        case 8: std::snprintf(text, sizeof text, "%" PRIo64, v); break;
        case 10: std::snprintf(text, sizeof text, "%" PRIu64, v); break;
        case 16: std::snprintf(text, sizeof text, "%" PRIx64, v); break;
        default: return "";
    }
    return text;
}

// Plain digits: lower-case, no leading zero, read back to the value.
void checkPlainDigits(const char* text, uint64_t v, unsigned radix) {
    size_t n = std::strlen(text);
    FUZZ_CHECK(n >= 1 && n <= 64);
    FUZZ_CHECK(n == 1 || text[0] != '0');
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'z' ? unsigned(c - 'a' + 10) : 99;
        FUZZ_CHECK(digit < radix);
    }
    char* end = nullptr;
    FUZZ_CHECK(std::strtoull(text, &end, int(radix)) == v && *end == '\0');
    std::string expected = printfDigits(v, radix);
    if (!expected.empty()) FUZZ_CHECK(expected == text);
}

std::string plainDigits(uint64_t v, unsigned radix) {
    char text[66];
    _ui64toaZOLT(v, text, radix);
    return text;
}

void checkPlainForms(uint64_t v, unsigned radix) {
    std::string digits = plainDigits(v, radix);
    // Exactly the digits and a terminator.
    auto exact = std::make_unique<char[]>(digits.size() + 1);
    FUZZ_CHECK(_ui64toaZOLT(v, exact.get(), radix) == exact.get());
    checkPlainDigits(exact.get(), v, radix);

    // The negative flag: "-" and the digits of the two's-complement negation.
    std::string negated = plainDigits(~v + 1, radix);
    auto signedText = std::make_unique<char[]>(negated.size() + 2);
    x64toaZOLT(v, signedText.get(), radix, true);
    FUZZ_CHECK(std::string(signedText.get()) == "-" + negated);

    int64_t s = static_cast<int64_t>(v);
    bool sign = radix == 10 && s < 0;
    std::string want = sign ? "-" + negated : digits;
    auto i64 = std::make_unique<char[]>(want.size() + 1);
    FUZZ_CHECK(_i64toaZOLT(s, i64.get(), radix) == i64.get());
    FUZZ_CHECK(want == i64.get());
    if (radix == 10) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, s);
        FUZZ_CHECK(want == text);
    }
}

// The comma forms hold up to 20 digits.
void checkCommaForms(uint64_t v, unsigned radix) {
    std::string digits = plainDigits(v, radix);
    if (digits.size() > 20) return;

    auto buffer = std::make_unique<char[]>(sizeof(NumberBuffer));
    const char* text = _ui64toaZOLTcomma(v, buffer.get(), radix);
    FUZZ_CHECK(text >= buffer.get() && buffer[26] == '\0');
    std::string comma(text);
    FUZZ_CHECK(text + comma.size() == buffer.get() + 26);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    FUZZ_CHECK(comma == grouped);

    auto zero = std::make_unique<char[]>(sizeof(NumberBuffer));
    FUZZ_CHECK(_ui64toaZOLTzerocomma(v, zero.get(), radix) == zero.get());
    FUZZ_CHECK(zero[26] == '\0' && std::strlen(zero.get()) == 26);
    std::string padded = std::string(20 - digits.size(), '0') + digits;
    std::string undelimited;
    for (int i = 0; i < 26; ++i) {
        bool commaPlace = i % 4 == 2;  // positions 2, 6, 10, 14, 18, 22
        FUZZ_CHECK(commaPlace == (zero[i] == ','));
        if (!commaPlace) undelimited.push_back(zero[i]);
    }
    FUZZ_CHECK(undelimited == padded);
    FUZZ_CHECK(std::string(zero.get() + kTwoDigitField) == padded.substr(18));
    FUZZ_CHECK(std::string(zero.get() + kFiveCharField) == padded.substr(16, 1) + "," + padded.substr(17));
}

}  // namespace

// Input: up to 8 bytes of value (little-endian), then a radix selector.
// Every right shift of the value is converted too, so short values and
// zero are always among the cases.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size && i < 8; ++i) value |= uint64_t(data[i]) << (8 * i);
    unsigned radix = size > 8 ? 2 + data[8] % 35 : 10;
    for (int shift = 0; shift < 64; shift += 4) {
        for (uint64_t v : {value >> shift, ~(value >> shift)}) {
            checkPlainForms(v, radix);
            checkCommaForms(v, radix);
            if (radix != 10) checkCommaForms(v, 10);
        }
    }
    return 0;
}

// Integer-to-text conversions for every count the program prints.
// The caller owns the buffer; no routine allocates or keeps state.
#pragma once
#include <cstdint>

namespace quorvander {

// 26 character positions and a terminator at position 26.
struct NumberBuffer {
    char text[27];
};

// Offsets into the zero-padded form for the short fixed fields.
constexpr int kTwoDigitField = 24;   // "01" .. "99": the value mod 100
constexpr int kFiveCharField = 21;   // "0,033": the value mod 10,000

// Digit core: "-" and the magnitude of the two's-complement value when
// `negative` is set, else the digits of `value`; text starts at position 0.
void x64toaZOLT(uint64_t value, char* buffer, unsigned radix, bool negative);

// Plain digits, no separators.
char* _ui64toaZOLT(uint64_t value, char* buffer, unsigned radix);

// Signed; the sign is shown only in radix 10.
char* _i64toaZOLT(int64_t value, char* buffer, unsigned radix);

// Comma-grouped digits, right-aligned so the last digit is at position 25.
// Returns the address of the first character of the text.
char* _ui64toaZOLTcomma(uint64_t value, char* buffer, unsigned radix);

// Exactly 26 characters: twenty digits with leading zeros and six commas.
char* _ui64toaZOLTzerocomma(uint64_t value, char* buffer, unsigned radix);

// Convenience wrappers for radix 10 into a NumberBuffer.
inline const char* commaText(uint64_t value, NumberBuffer& b) {
    return _ui64toaZOLTcomma(value, b.text, 10);
}
inline const char* plainText(uint64_t value, NumberBuffer& b) {
    return _ui64toaZOLT(value, b.text, 10);
}
inline const char* zeroField(uint64_t value, NumberBuffer& b, int offset) {
    return _ui64toaZOLTzerocomma(value, b.text, 10) + offset;
}

}  // namespace quorvander

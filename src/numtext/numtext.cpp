/*
 * Digits are written from position 0 of the caller's buffer; the comma forms then spread them
 * rightwards within it, ending at position 25.
 */
#include "numtext/numtext.h"

namespace quorvander {

void x64toaZOLT(uint64_t value, char* buffer, unsigned radix, bool negative) {
    char* p = buffer;
    if (negative) {
        *p++ = '-';
        // Unsigned negation wraps, so the lowest int64_t gives its magnitude 2^63 without
        // overflow.
        value = ~value + 1;
    }
    char* first = p;
    // Runs at least once, so zero gives "0".
    do {
        unsigned digit = static_cast<unsigned>(value % radix);
        value /= radix;
        *p++ = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    } while (value != 0);
    *p-- = '\0';
    while (first < p) {
        char t = *first;
        *first++ = *p;
        *p-- = t;
    }
}

char* _ui64toaZOLT(uint64_t value, char* buffer, unsigned radix) {
    x64toaZOLT(value, buffer, radix, false);
    return buffer;
}

char* _i64toaZOLT(int64_t value, char* buffer, unsigned radix) {
    x64toaZOLT(static_cast<uint64_t>(value), buffer, radix, radix == 10 && value < 0);
    return buffer;
}

static int digitCount(const char* digits) {
    int n = 0;
    while (digits[n] != '\0') ++n;
    return n;
}

// Twenty digits, the most a uint64_t has in radix 10, and six commas fill positions 0 to 25.
char* _ui64toaZOLTcomma(uint64_t value, char* buffer, unsigned radix) {
    x64toaZOLT(value, buffer, radix, false);
    int from = digitCount(buffer) - 1;
    int to = 25;
    buffer[26] = '\0';
    int copied = 0;
    // Right to left, in place: the write position never passes the read one.
    while (from >= 0) {
        buffer[to--] = buffer[from--];
        // The test of `from` keeps a comma off the front: 123456 gives 123,456.
        if (++copied % 3 == 0 && from >= 0) buffer[to--] = ',';
    }
    return buffer + to + 1;
}

char* _ui64toaZOLTzerocomma(uint64_t value, char* buffer, unsigned radix) {
    x64toaZOLT(value, buffer, radix, false);
    int from = digitCount(buffer) - 1;
    int to = 25;
    buffer[26] = '\0';
    // Zeros follow once the digits run out: 33 ends in 0,033, from position 21.
    for (int written = 1; written <= 20; ++written) {
        buffer[to--] = from >= 0 ? buffer[from--] : '0';
        if (written % 3 == 0 && written < 20) buffer[to--] = ',';
    }
    return buffer;
}

}  // namespace quorvander

// The 13-bit bucket hash of a zero-terminated word.
#pragma once
#include <cstdint>

namespace quorvander {

// ((x << 8) | (s mod 251)) & 0x1FFF, where x is the XOR of the bytes and s
// the sum of position (from 1) times byte, both over signed bytes.
inline uint32_t DovHash3plus(const char* word) {
    int32_t x = 0;
    uint32_t s = 0;
    for (uint32_t i = 1; word[i - 1] != '\0'; ++i) {
        int32_t v = static_cast<signed char>(word[i - 1]);
        x ^= v;
        s += i * static_cast<uint32_t>(v);  // wraps like 32-bit signed math
    }
    return ((static_cast<uint32_t>(x) << 8) | (s % 251)) & 0x1FFF;
}

}  // namespace quorvander

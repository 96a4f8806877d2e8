// The two steps a find-or-put takes on every word: the 13-bit bucket hash
// of the zero-terminated word and the comparison of the word with a stored
// key. Both read whole vectors where they can.
#pragma once
#include <cstdint>
#include <cstring>

#include "port/builtins.h"

namespace quorvander {

// The hash from its two accumulators: x, the XOR of the bytes, and s, the
// sum of position (from 1) times byte, both over signed bytes. Only the low
// five bits of x survive the mask.
inline uint32_t dovHashOf(uint32_t x, uint32_t s) { return ((x << 8) | (s % 251)) & 0x1FFF; }

inline uint32_t dovHashBytewise(const char* word) {
    int32_t x = 0;
    uint32_t s = 0;
    for (uint32_t i = 1; word[i - 1] != '\0'; ++i) {
        int32_t v = static_cast<signed char>(word[i - 1]);
        x ^= v;
        s += i * static_cast<uint32_t>(v);  // wraps like 32-bit signed math
    }
    return dovHashOf(static_cast<uint32_t>(x), s);
}

#if defined(QUORVANDER_SSE2)

// The hash of up to 32 bytes held in two vectors, bytes 0..15 in `lo` and
// 16..31 in `hi`, with zero bytes after the word (they add nothing to
// either accumulator). `widen` turns 8 bytes into 8 16-bit lanes.
template <class Widen>
inline uint32_t dovHashVectors(__m128i lo, __m128i hi, Widen widen) {
    __m128i x = _mm_xor_si128(lo, hi);
    x = _mm_xor_si128(x, _mm_srli_si128(x, 8));
    x = _mm_xor_si128(x, _mm_srli_si128(x, 4));
    x = _mm_xor_si128(x, _mm_srli_si128(x, 2));
    x = _mm_xor_si128(x, _mm_srli_si128(x, 1));
    __m128i s = _mm_madd_epi16(widen(lo, false), _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8));
    s = _mm_add_epi32(s, _mm_madd_epi16(widen(lo, true), _mm_setr_epi16(9, 10, 11, 12, 13, 14, 15, 16)));
    s = _mm_add_epi32(s, _mm_madd_epi16(widen(hi, false), _mm_setr_epi16(17, 18, 19, 20, 21, 22, 23, 24)));
    s = _mm_add_epi32(s, _mm_madd_epi16(widen(hi, true), _mm_setr_epi16(25, 26, 27, 28, 29, 30, 31, 32)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return dovHashOf(uint32_t(_mm_cvtsi128_si32(x)), uint32_t(_mm_cvtsi128_si32(s)));
}

// Any bytes: widened with their sign.
inline uint32_t dovHashBytes(__m128i lo, __m128i hi) {
    return dovHashVectors(lo, hi, [](__m128i v, bool high) {
        return _mm_srai_epi16(high ? _mm_unpackhi_epi8(v, v) : _mm_unpacklo_epi8(v, v), 8);
    });
}

// Letters only (below 128, so the sign is always clear): widened with zeros.
inline uint32_t dovHashLetters(__m128i lo, __m128i hi) {
    return dovHashVectors(lo, hi, [](__m128i v, bool high) {
        __m128i zero = _mm_setzero_si128();
        return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
    });
}

// Row n: n bytes of 0xFF, then zeros.
struct FirstBytesMasks {
    alignas(16) uint8_t row[33][32];
    constexpr FirstBytesMasks() : row{} {
        for (int n = 0; n <= 32; ++n)
            for (int i = 0; i < n; ++i) row[n][i] = 0xFF;
    }
};
inline constexpr FirstBytesMasks kFirstBytes{};

// Keeps bytes 0..n-1 (n up to 32) of the 32 bytes in lo, hi and clears the others.
inline void keepFirstBytes(__m128i& lo, __m128i& hi, uint32_t n) {
    const __m128i* mask = reinterpret_cast<const __m128i*>(kFirstBytes.row[n]);
    lo = _mm_and_si128(lo, _mm_load_si128(mask));
    hi = _mm_and_si128(hi, _mm_load_si128(mask + 1));
}

// True when 32 bytes from p lie in one 4 KiB page. Such a load cannot fault,
// whatever the object at p, so the vector paths may read past a word's end
// and mask what they read there; the sanitizers are told not to watch them.
inline bool onePage32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 4095) <= 4096 - 32; }

#if defined(__clang__) || defined(__GNUC__)
#define QUORVANDER_READS_PAST_END __attribute__((no_sanitize_address, no_sanitize_thread))
#else
#define QUORVANDER_READS_PAST_END
#endif

QUORVANDER_READS_PAST_END inline uint32_t dovHashLoaded(const char* word) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16));
    uint32_t zeros = zeroBytes32(lo, hi);
    if (zeros == 0) return dovHashBytewise(word);  // longer than 31 bytes
    keepFirstBytes(lo, hi, uint32_t(lowestSetBit(zeros)));
    return dovHashBytes(lo, hi);
}

QUORVANDER_READS_PAST_END inline uint32_t dovHashLoadedLetters(const char* word, uint32_t length) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
    __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word + 16));
    keepFirstBytes(lo, hi, length);
    return dovHashLetters(lo, hi);
}

#endif

#if defined(QUORVANDER_SSE2)
// memcmp of a key with a word of `length` bytes (1..31), from 16- or
// 32-byte loads.
QUORVANDER_READS_PAST_END inline uint32_t same16(const void* a, const void* b) {
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(static_cast<const __m128i*>(a)),
                                                     _mm_loadu_si128(static_cast<const __m128i*>(b)))));
}

QUORVANDER_READS_PAST_END inline int compareLoaded(const uint8_t* key, const char* word, uint32_t length) {
    uint32_t same = same16(key, word);
    if (length > 16) same |= same16(key + 16, word + 16) << 16;
    uint32_t differ = ~same & ((uint32_t(1) << length) - 1);
    if (differ == 0) return 0;
    unsigned i = unsigned(lowestSetBit(differ));
    return int(key[i]) - int(static_cast<uint8_t>(word[i]));
}
#endif

// Compares the `length` bytes (1..31) of a stored key with a word, as
// memcmp does: bytes as unsigned, the sign of the first difference.
inline int compareKey(const uint8_t* key, const char* word, uint32_t length) {
#if defined(QUORVANDER_SSE2)
    if (onePage32(key) && onePage32(word)) return compareLoaded(key, word, length);
#endif
    return std::memcmp(key, word, length);
}

// compareKey for a word that has 32 readable bytes.
inline int compareKeyToPadded(const uint8_t* key, const char* word, uint32_t length) {
#if defined(QUORVANDER_SSE2)
    if (onePage32(key)) return compareLoaded(key, word, length);
#endif
    return std::memcmp(key, word, length);
}

// ((x << 8) | (s mod 251)) & 0x1FFF, where x is the XOR of the bytes and s
// the sum of position (from 1) times byte, both over signed bytes.
inline uint32_t DovHash3plus(const char* word) {
#if defined(QUORVANDER_SSE2)
    if (onePage32(word)) return dovHashLoaded(word);
#endif
    return dovHashBytewise(word);
}

// DovHash3plus of a word of `length` letters a..z (1..31).
inline uint32_t dovHashOfLetters(const char* word, uint32_t length) {
#if defined(QUORVANDER_SSE2)
    if (onePage32(word)) return dovHashLoadedLetters(word, length);
#endif
    return dovHashBytewise(word);
}

}  // namespace quorvander

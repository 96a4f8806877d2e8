// The compiler's builtins and the SSE2 intrinsics, behind one header: the
// rest of the program asks here for a prefetch, a bit count or a byte swap,
// and tests QUORVANDER_SSE2 to choose its vector code.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUORVANDER_SSE2 1
#endif

namespace quorvander {

// Asks for the cache line at `p` to be read in; it is kept in every level.
inline void prefetchLine(const void* p) { __builtin_prefetch(p, 0, 3); }

// The index of the lowest set bit; `m` is not 0.
inline unsigned lowestSetBit(uint32_t m) { return unsigned(__builtin_ctz(m)); }
inline unsigned lowestSetBit(uint64_t m) { return unsigned(__builtin_ctzll(m)); }

inline uint64_t bitCount(uint64_t m) {
#if defined(__POPCNT__)
    return uint64_t(__builtin_popcountll(m));
#else
    m -= (m >> 1) & 0x5555555555555555ull;
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (m * 0x0101010101010101ull) >> 56;
#endif
}

inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Tells the compiler which way a test nearly always goes.
inline bool usually(bool b) { return __builtin_expect(b, 1); }

#if defined(QUORVANDER_SSE2)
// Bit k set when byte k of the 32 bytes lo, hi is zero.
inline uint32_t zeroBytes32(__m128i lo, __m128i hi) {
    const __m128i zero = _mm_setzero_si128();
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
           uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
}
#endif

}  // namespace quorvander

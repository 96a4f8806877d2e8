// Splits bytes into words: runs of 1 to 31 ASCII letters, folded to lower
// case. Every other byte ends a run; a run of 32 letters or more is dropped.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "port/builtins.h"
#include "store/run_counters.h"
#include "store/hash.h"

namespace quorvander {

constexpr uint32_t kLongestWord = 31;
constexpr uint64_t kProgressMask = (uint64_t(1) << 20) - 1;  // a line per 1,048,576 words

// The line feeds of a block's mask up to and including bit `end`.
inline uint64_t linesInBlock(uint64_t lineFeeds, uint32_t end) {
    return bitCount(lineFeeds & (~uint64_t(0) >> (63 - end)));
}

// The word being built. `length` counts every letter of the run but stops
// at 32, so an endless run can never wrap back into a word.
struct WordBuffer {
    char letters[32] = {};
    uint32_t length = 0;
    // Of the word handed on last: its DovHash3plus, and the lines counter
    // at the byte that ends it, kept as the count before its block of 64
    // bytes, the line feeds marked in that block and where in the block the
    // word ends, so that it costs nothing until asked.
    uint32_t hash = 0;
    uint32_t endInBlock = 0;
    uint64_t linesBefore = 0;
    uint64_t lineFeeds = 0;
    uint64_t lines() const { return linesBefore + linesInBlock(lineFeeds, endInBlock); }
};

constexpr std::array<uint8_t, 256> makeLetterTable() {
    std::array<uint8_t, 256> t{};
    for (int b = 'a'; b <= 'z'; ++b) t[b] = uint8_t(b);
    for (int b = 'A'; b <= 'Z'; ++b) t[b] = uint8_t(b + 32);
    return t;
}

// Lower-case letter for A..Z and a..z, zero for every separator byte.
inline constexpr std::array<uint8_t, 256> kLetterOf = makeLetterTable();

namespace tokenizer_detail {

// Counts the word, shows progress when due and hands the word on.
template <class Sink>
inline bool handOn(WordBuffer& w, RunCounters& c, uint32_t length, uint32_t hash, size_t at, Sink& sink) {
    if ((++c.words & kProgressMask) == 0) sink.progress(at);
    w.hash = hash;
    w.linesBefore = c.lines;
    w.lineFeeds = 0;
    w.endInBlock = 0;
    return sink.word(w.letters, length);
}

// One byte, the plain way; `length` is the run so far.
template <class Sink>
inline bool takeOneByte(WordBuffer& w, RunCounters& c, uint32_t& length, uint8_t b, size_t at, Sink& sink) {
    uint8_t letter = kLetterOf[b];
    if (letter != 0) {
        if (length < kLongestWord) w.letters[length] = static_cast<char>(letter);
        if (length <= kLongestWord) ++length;
        return true;
    }
    if (b == '\n') ++c.lines;
    uint32_t run = length;
    length = 0;
    if (run - 1 >= kLongestWord) return true;
    w.letters[run] = '\0';
    return handOn(w, c, run, DovHash3plus(w.letters), at, sink);
}

// Copies `n` letters (at most 31) folded to lower case, with a zero after them.
inline void copyFolded(const uint8_t* from, size_t n, char* to) {
    for (size_t k = 0; k < n; ++k) to[k] = static_cast<char>(from[k] | 0x20);
    to[n] = '\0';
}

#if defined(QUORVANDER_SSE2)

struct Block64 {
    uint64_t letters;    // bit k: byte k is A..Z or a..z
    uint64_t lineFeeds;  // bit k: byte k is a line feed
};

inline Block64 classify64(const uint8_t* p) {
    // (b | 0x20) is a..z exactly for the letters; moved to -128..-103 so
    // that one signed comparison tells them.
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i shift = _mm_set1_epi8(static_cast<char>(128 - 'a'));
    const __m128i bound = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i lf = _mm_set1_epi8('\n');
    Block64 b{0, 0};
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i t = _mm_add_epi8(_mm_or_si128(v, fold), shift);
        b.letters |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpgt_epi8(bound, t)))) << (16 * k);
        b.lineFeeds |= uint64_t(uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
    }
    return b;
}

// Folds the `length` letters at p into `to`, zeros after them (32 bytes in
// all), and returns their hash. Reads 32 bytes from p.
inline uint32_t foldWord(const uint8_t* p, uint32_t length, char* to) {
    const __m128i fold = _mm_set1_epi8(0x20);
    __m128i lo = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), fold);
    __m128i hi = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), fold);
    keepFirstBytes(lo, hi, length);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), hi);
    return dovHashLetters(lo, hi);
}

// Takes whole blocks of 64 bytes from bytes[at], which starts outside any
// run, finding all runs of a block from its bit masks at once. Leaves `at`
// after the last whole block and a run still open there in w and `length`.
// The words counter reaches `c` with every word, the lines counter at the
// end (and when the sink stops the feed); the sink reads a word's lines
// from w.lines().
template <class Sink>
bool takeBlocks(WordBuffer& w, RunCounters& c, const uint8_t* bytes, size_t n, size_t& at,
                uint32_t& length, Sink& sink) {
    bool inRun = false;
    size_t runStart = 0;
    uint64_t lines = c.lines;
    uint64_t words = c.words;
    for (; at + 64 <= n; at += 64) {
        Block64 b = classify64(bytes + at);
        uint64_t afterLetter = (b.letters << 1) | (inRun ? 1 : 0);
        uint64_t ends = ~b.letters & afterLetter;  // separators that end a run
        uint64_t starts = b.letters & ~afterLetter;
        if (ends != 0) {
            w.linesBefore = lines;
            w.lineFeeds = b.lineFeeds;
            // Runs and ends alternate: the first end closes a run carried in
            // from the block before, if there is one; every other end closes
            // the run of the next start.
            bool carried = inRun;
            uint64_t startsLeft = starts;
            for (uint64_t todo = ends; todo != 0; todo &= todo - 1) {
                unsigned e = unsigned(lowestSetBit(todo));
                size_t start = runStart;
                if (!carried) {
                    start = at + unsigned(lowestSetBit(startsLeft));
                    startsLeft &= startsLeft - 1;
                }
                carried = false;
                size_t run = at + e - start;
                if (run > kLongestWord) continue;
                uint32_t hash;
                if (start + 32 <= n) {
                    hash = foldWord(bytes + start, uint32_t(run), w.letters);
                } else {
                    copyFolded(bytes + start, run, w.letters);
                    hash = DovHash3plus(w.letters);
                }
                w.endInBlock = e;
                c.words = ++words;
                w.hash = hash;
                if ((words & kProgressMask) == 0) sink.progress(at + e);
                if (!sink.word(w.letters, uint32_t(run))) {
                    c.lines = w.lines();
                    return false;
                }
            }
            lines += bitCount(b.lineFeeds);
            if (startsLeft != 0) runStart = at + unsigned(lowestSetBit(startsLeft));
        } else {
            lines += bitCount(b.lineFeeds);
            if (starts != 0) runStart = at + unsigned(lowestSetBit(starts));
        }
        inRun = (b.letters >> 63) != 0;
    }
    c.lines = lines;
    if (inRun) {
        size_t run = at - runStart;
        copyFolded(bytes + runStart, run < kLongestWord ? run : kLongestWord, w.letters);
        length = run <= kLongestWord ? uint32_t(run) : kLongestWord + 1;
    }
    return true;
}

#endif

}  // namespace tokenizer_detail

// Feeds `n` bytes of the current file. For each completed word it counts
// the word, calls sink.progress(i) when the count reaches a multiple of
// 1,048,576 (i is the index in `bytes` of the completing byte), then
// sink.word(letters, length), with w.hash set to the word's DovHash3plus
// and w.lines() to the lines counter at the word. The counters in `c` are
// up to date when takeBytes returns; during the feed only the words
// counter is. A false from sink.word stops the feed and takeBytes returns
// false.
template <class Sink>
bool takeBytes(WordBuffer& w, RunCounters& c, const uint8_t* bytes, size_t n, Sink& sink) {
    using namespace tokenizer_detail;
    uint32_t length = w.length;
    size_t i = 0;
    bool going = true;
    // A run carried over from the previous feed goes on byte by byte.
    for (; going && length > 0 && i < n; ++i) going = takeOneByte(w, c, length, bytes[i], i, sink);
#if defined(QUORVANDER_SSE2)
    if (going) going = takeBlocks(w, c, bytes, n, i, length, sink);
#endif
    for (; going && i < n; ++i) going = takeOneByte(w, c, length, bytes[i], i, sink);
    w.length = going ? length : 0;
    return going;
}

}  // namespace quorvander

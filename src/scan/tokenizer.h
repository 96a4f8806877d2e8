// Splits bytes into words: runs of 1 to 31 ASCII letters, folded to lower
// case. Every other byte ends a run; a run of 32 letters or more is dropped.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "scan/run_counters.h"

namespace quorvander {

constexpr uint32_t kLongestWord = 31;
constexpr uint64_t kProgressMask = (uint64_t(1) << 20) - 1;  // a line per 1,048,576 words

// The word being built. `length` counts every letter of the run but stops
// at 32, so an endless run can never wrap back into a word.
struct WordBuffer {
    char letters[32] = {};
    uint32_t length = 0;
};

constexpr std::array<uint8_t, 256> makeLetterTable() {
    std::array<uint8_t, 256> t{};
    for (int b = 'a'; b <= 'z'; ++b) t[b] = uint8_t(b);
    for (int b = 'A'; b <= 'Z'; ++b) t[b] = uint8_t(b + 32);
    return t;
}

// Lower-case letter for A..Z and a..z, zero for every separator byte.
inline constexpr std::array<uint8_t, 256> kLetterOf = makeLetterTable();

// Feeds `n` bytes of the current file. For each completed word it counts
// the word, calls sink.progress(i) when the count reaches a multiple of
// 1,048,576 (i is the index in `bytes` of the completing byte), then
// sink.word(letters, length). A false from sink.word stops the feed and
// takeBytes returns false.
template <class Sink>
bool takeBytes(WordBuffer& w, RunCounters& c, const uint8_t* bytes, size_t n, Sink& sink) {
    uint32_t length = w.length;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        uint8_t letter = kLetterOf[b];
        if (letter != 0) {
            if (length < kLongestWord) w.letters[length] = static_cast<char>(letter);
            if (length <= kLongestWord) ++length;
            continue;
        }
        if (b == '\n') ++c.lines;
        if (length - 1 < kLongestWord) {
            w.letters[length] = '\0';
            if ((++c.words & kProgressMask) == 0) sink.progress(i);
            if (!sink.word(w.letters, length)) {
                w.length = 0;
                return false;
            }
        }
        length = 0;
    }
    w.length = length;
    return true;
}

}  // namespace quorvander

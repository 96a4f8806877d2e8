// The word rule, written as plainly as possible, for the checks of the
// tokenizer and of whole scans: a word is a run of 1 to 31 ASCII letters
// (A-Z, a-z), folded to lower case and ended by any other byte. A run of
// 32 letters or more is no word at all, and neither is a run that the end
// of its file cuts off. It shares no code with the program.
#pragma once
#include <cstdint>
#include <string>

namespace quorvander::model {

constexpr size_t kLongestWord = 31;

inline bool isAsciiLetter(unsigned char b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Bytes in, one at a time, across as many feeds and files as there are.
class WordModel {
public:
    // Takes the next byte; true when it ends a word, which word() then holds.
    bool take(unsigned char b) {
        if (isAsciiLetter(b)) {
            if (runLength_ < kLongestWord) run_ += char(b | 0x20);
            if (runLength_ <= kLongestWord) ++runLength_;
            return false;
        }
        if (b == '\n') ++lines_;
        const bool ended = runLength_ >= 1 && runLength_ <= kLongestWord;
        word_.swap(run_);
        run_.clear();
        runLength_ = 0;
        return ended;
    }

    // The end of a file: the run still open there is no word.
    void endFile() {
        run_.clear();
        runLength_ = 0;
    }

    const std::string& word() const { return word_; }
    // Line feeds taken so far, the last byte's included.
    uint64_t lines() const { return lines_; }

private:
    std::string run_;
    std::string word_;
    size_t runLength_ = 0;  // stops at 32: any longer run is no word either
    uint64_t lines_ = 0;
};

}  // namespace quorvander::model

#include "sort/wordlist_loader.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "numtext/numtext.h"
#include "port/files.h"
#include "port/platform.h"

#include "port/builtins.h"

namespace quorvander {

// "ab", CR, LF, "cd" has one line feed and bytes after it, so it counts as 2 lines.
uint32_t countLines(const char* text, size_t size) {
    uint32_t lineFeeds = 0;
    for (size_t i = 0; i < size; ++i) lineFeeds += text[i] == '\n' ? 1 : 0;
    return lineFeeds + (size != 0 && text[size - 1] != '\n' ? 1 : 0);
}

namespace {

// Stores the line that starts at `start` and whose LF is at `end` (or that
// ends with the text at `end`), terminated in place; the next starts after.
struct LineFiller {
    char* text;
    char** words;
    uint32_t count = 0;
    size_t start = 0;

    void lineTo(size_t end) {
        // For "cat", CR, LF at 0 the end is 4: the zero replaces the CR at 3 and the next line
        // starts at 5.
        if (end > start) text[end - 1] = '\0';
        else text[end] = '\0';  // an empty line: its LF ends it
        words[count++] = text + start;
        start = end + 1;
    }
};

}  // namespace

uint32_t fillLines(char* text, size_t size, char** words, uint32_t capacity) {
    LineFiller f{text, words};
#if defined(QUORVANDER_SSE2)
    // The LFs of 16 bytes at a time; a terminator written in place is behind them.
    const __m128i lf = _mm_set1_epi8('\n');
    // The mask is taken before any terminator is written, and those writes never hit the line feed
    // of a later line.
    for (size_t at = 0; at + 16 <= size && f.count < capacity; at += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        for (unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))); m != 0 && f.count < capacity; m &= m - 1)
            f.lineTo(at + unsigned(std::countr_zero(m)));
    }
#endif
    // Resumes at the start of the open line, which may lie before the last block scanned, so a
    // line crossing into the tail stays whole.
    while (f.start < size && f.count < capacity) {
        void* lf = std::memchr(text + f.start, '\n', size - f.start);
        f.lineTo(lf == nullptr ? size : size_t(static_cast<char*>(lf) - text));
    }
    return f.count;
}

LoadStatus loadwordlist(FILE* console, FILE* stream, LoadedWordList& list) {
    // Measured without a seek: a seek to the end would read ahead into the stream's buffer.
    int64_t size = openFileSize(stream);
    list.refusedBytes = uint64_t(size < 0 ? 0 : size);
    if (size < 0 || size > int64_t(UINT32_MAX)) return LoadStatus::TextNotAllocated;
    list.size = uint32_t(size);
    list.text = static_cast<char*>(std::malloc(size_t(list.size) + kWordReadAhead));
    if (list.text == nullptr) return LoadStatus::TextNotAllocated;
    std::memset(list.text + list.size, 0, kWordReadAhead);
    list.refusedBytes = 0;
    NumberBuffer mb;
    std::fprintf(console, "Allocated memory for words in MB: %s\n", plainText((list.size >> 20) + 1, mb));
    if (std::fread(list.text, 1, list.size, stream) != list.size) {
        list.error = std::ferror(stream) != 0 ? errno : EIO;
        return LoadStatus::CantRead;
    }

    uint32_t lines = countLines(list.text, list.size);
    size_t arrayBytes = size_t(lines) * sizeof(char*);
    list.words = static_cast<char**>(std::malloc(arrayBytes == 0 ? 1 : arrayBytes));
    if (list.words == nullptr) {
        list.refusedBytes = arrayBytes;
        return LoadStatus::PointersNotAllocated;
    }
    std::fprintf(console, "Allocated memory for pointers-to-words in MB: %s\n",
                 plainText((uint64_t(arrayBytes) >> 20) + 1, mb));
    list.count = fillLines(list.text, list.size, list.words, lines);
    return LoadStatus::Loaded;
}

}  // namespace quorvander

#include "sort/wordlist_loader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "numtext/numtext.h"
#include "port/files.h"
#include "port/platform.h"

namespace quorvander {

uint32_t countLines(const char* text, size_t size) {
    uint32_t count = 0;
    size_t start = 0;
    while (start < size) {
        const void* lf = std::memchr(text + start, '\n', size - start);
        ++count;
        if (lf == nullptr) break;
        start = size_t(static_cast<const char*>(lf) - text) + 1;
    }
    return count;
}

uint32_t fillLines(char* text, size_t size, char** words, uint32_t capacity) {
    uint32_t count = 0;
    size_t start = 0;
    while (start < size && count < capacity) {
        void* lf = std::memchr(text + start, '\n', size - start);
        size_t end = lf == nullptr ? size : size_t(static_cast<char*>(lf) - text);
        if (end > start) text[end - 1] = '\0';
        else text[end] = '\0';  // an empty line: its LF ends it
        words[count++] = text + start;
        start = end + 1;
    }
    return count;
}

LoadStatus loadwordlist(FILE* console, const char* path, LoadedWordList& list) {
    OpenedStream opened = openStream(path, "rb");
    list.error = opened.error;
    if (opened.stream == nullptr) return LoadStatus::CantOpen;
    std::unique_ptr<FILE, int (*)(FILE*)> f(opened.stream, std::fclose);
    int64_t size = measureSize(f.get());
    list.refusedBytes = uint64_t(size < 0 ? 0 : size);
    if (size < 0 || size > int64_t(UINT32_MAX)) return LoadStatus::TextNotAllocated;
    list.size = uint32_t(size);
    list.text = static_cast<char*>(std::malloc(list.size == 0 ? 1 : list.size));
    if (list.text == nullptr) return LoadStatus::TextNotAllocated;
    list.refusedBytes = 0;
    NumberBuffer mb;
    std::fprintf(console, "Allocated memory for words in MB: %s\n", plainText((list.size >> 20) + 1, mb));
    if (std::fread(list.text, 1, list.size, f.get()) != list.size) {
        list.error = errno;
        return LoadStatus::CantRead;
    }
    f.reset();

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

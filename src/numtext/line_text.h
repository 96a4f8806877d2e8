// A console line built in the program's own buffer and handed to its
// stream whole. The MinGW printf writes a stream one character at a time,
// and Wine's C runtime flushes a stream at every line feed that comes that
// way: a line built here and written with one fwrite waits in the stream's
// buffer until the buffer is flushed, like any other.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quorvander {

class LineText {
public:
    static constexpr size_t kCapacity = 512;

    // Text past the capacity is dropped: no line of the program comes near it.
    LineText& text(const char* s);
    LineText& character(char c);
    LineText& comma(uint64_t value);   // digits grouped by commas: 1,048,576
    LineText& plain(uint64_t value);   // digits only

    const char* data() const { return text_; }
    size_t size() const { return size_; }

    // Writes the line to `out` with one fwrite; false when the stream took
    // fewer bytes.
    bool put(FILE* out) const;

private:
    char text_[kCapacity];
    size_t size_ = 0;
};

}  // namespace quorvander

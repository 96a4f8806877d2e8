// Buffers word-list lines (word, CR, LF) and writes them in large pieces,
// remembering whether any write to the stream failed.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "port/files.h"

namespace quorvander {

class WordWriter {
public:
    // The buffer is not cleared: only the bytes written into it are touched.
    explicit WordWriter(FILE* out) : out_(out), buffer_(new uint8_t[kBufferBytes]) {}

    void line(const void* word, uint32_t length) {
        if (used_ + length + 2 > kBufferBytes) drain();
        std::memcpy(buffer_.get() + used_, word, length);
        buffer_[used_ + length] = '\r';
        buffer_[used_ + length + 1] = '\n';
        used_ += length + 2;
    }

    // line() for a word with 32 readable bytes, copied whole: one copy of
    // a fixed size, the bytes after the word overwritten by later lines.
    void line32(const void* word, uint32_t length) {
        if (used_ + 32 + 2 > kBufferBytes) drain();
        std::memcpy(buffer_.get() + used_, word, 32);
        buffer_[used_ + length] = '\r';
        buffer_[used_ + length + 1] = '\n';
        used_ += length + 2;
    }

    // Lines made elsewhere, written as they are.
    void bytes(const void* data, size_t n) {
        if (n == 0) return;  // an empty pool's lines may have no storage at all
        if (used_ + n > kBufferBytes) drain();
        if (n > kBufferBytes) {
            if (std::fwrite(data, 1, n, out_) != n) fail();
            return;
        }
        std::memcpy(buffer_.get() + used_, data, n);
        used_ += n;
    }

    // Writes what is buffered and flushes the stream; false if anything
    // written so far failed.
    bool finish() {
        drain();
        if (std::fflush(out_) != 0) fail();
        return !failed_ && !std::ferror(out_);
    }

    // Why the first write that failed failed (port/files.h).
    int error() const { return error_; }

private:
    static constexpr size_t kBufferBytes = 1 << 20;

    void drain() {
        if (used_ != 0 && std::fwrite(buffer_.get(), 1, used_, out_) != used_) fail();
        used_ = 0;
    }
    void fail() {
        if (!failed_) error_ = lastStreamError();
        failed_ = true;
    }

    FILE* out_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace quorvander

// Buffers word-list lines (word, CR, LF) and writes them in large pieces,
// remembering whether any write to the stream failed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quorvander {

class WordWriter {
public:
    explicit WordWriter(FILE* out) : out_(out), buffer_(kBufferBytes) {}

    void line(const void* word, uint32_t length) {
        if (used_ + length + 2 > buffer_.size()) drain();
        std::memcpy(buffer_.data() + used_, word, length);
        buffer_[used_ + length] = '\r';
        buffer_[used_ + length + 1] = '\n';
        used_ += length + 2;
    }

    // Lines made elsewhere, written as they are.
    void bytes(const void* data, size_t n) {
        if (n == 0) return;  // an empty pool's lines may have no storage at all
        if (used_ + n > buffer_.size()) drain();
        if (n > buffer_.size()) {
            if (std::fwrite(data, 1, n, out_) != n) failed_ = true;
            return;
        }
        std::memcpy(buffer_.data() + used_, data, n);
        used_ += n;
    }

    // Writes what is buffered and flushes the stream; false if anything
    // written so far failed.
    bool finish() {
        drain();
        if (std::fflush(out_) != 0) failed_ = true;
        return !failed_ && !std::ferror(out_);
    }

private:
    static constexpr size_t kBufferBytes = 1 << 20;

    void drain() {
        if (used_ != 0 && std::fwrite(buffer_.data(), 1, used_, out_) != used_) failed_ = true;
        used_ = 0;
    }

    FILE* out_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace quorvander

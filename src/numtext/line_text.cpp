/*
 * Each append adds to one fixed buffer and returns the object, so calls chain; put() then hands
 * the collected bytes to the stream.
 */
#include "numtext/line_text.h"

#include "numtext/numtext.h"

namespace quorvander {

LineText& LineText::text(const char* s) {
    while (*s != '\0' && size_ < kCapacity) text_[size_++] = *s++;
    return *this;
}

LineText& LineText::character(char c) {
    if (size_ < kCapacity) text_[size_++] = c;
    return *this;
}

LineText& LineText::comma(uint64_t value) {
    NumberBuffer b;
    return text(commaText(value, b));
}

LineText& LineText::plain(uint64_t value) {
    NumberBuffer b;
    return text(plainText(value, b));
}

// An empty line counts as written.
bool LineText::put(FILE* out) const { return std::fwrite(text_, 1, size_, out) == size_; }

}  // namespace quorvander

/*
 * Builds a log record in memory as a row of strings. print formats its text and hands it to put,
 * which starts a new piece when the last has no room for the whole text.
 */
#include "report/log_record.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace quorvander {

void LogRecord::put(std::string_view text) {
    if (pieces_.empty() || pieces_.back().capacity() - pieces_.back().size() < text.size()) {
        std::string piece;
        // Both reservations come before the record changes, so a refused one leaves it as it was.
        piece.reserve(std::max(kLogPieceBytes, text.size()));
        pieces_.reserve(pieces_.size() + 1);
        pieces_.push_back(std::move(piece));  // cannot throw now
    }
    pieces_.back().append(text);  // within its capacity
}

void LogRecord::print(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up args; a longer line needs a second pass.
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < sizeof line) {
        put(std::string_view(line, size_t(n)));
    } else if (n >= 0) {
        std::string longer(size_t(n) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        put(std::string_view(longer.data(), size_t(n)));
    }
    va_end(again);
}

std::string LogRecord::text() const {
    std::string all;
    for (const std::string& piece : pieces_) all += piece;
    return all;
}

}  // namespace quorvander

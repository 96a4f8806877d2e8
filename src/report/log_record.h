// The record that a run appends to Quorvander.LOG. It is made in memory as
// the run goes on and appended whole when the run ends or fails, so that a
// record is never cut and runs in one folder never mix their records.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvander {

// The room that a record takes for its text at once, a piece at a time.
constexpr size_t kLogPieceBytes = 1 << 20;

class LogRecord {
public:
    // Each call adds its text whole or, when memory is refused
    // (std::bad_alloc), adds nothing.
    void put(std::string_view text);
    void print(const char* format, ...)
#if defined(__GNUC__) && !defined(_WIN32)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    bool empty() const { return pieces_.empty(); }
    // The record's bytes, in pieces of about a megabyte.
    const std::vector<std::string>& pieces() const { return pieces_; }
    std::string text() const;

private:
    std::vector<std::string> pieces_;
};

}  // namespace quorvander

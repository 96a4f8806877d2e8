// Arbitrary file-list bytes: the paths the list reader hands on must be
// exactly those that the list rules, applied line by line, give.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "scan/scan.h"

namespace {

// LF ends a line, CR is dropped, a line of 1 to 255 characters names a
// file, the text after the last LF names none. The path is handed on as C
// text, so a zero byte ends it early.
std::vector<std::string> modelPaths(const uint8_t* data, size_t size) {
    std::vector<std::string> paths;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        char c = char(data[i]);
        if (c == '\n') {
            if (!line.empty() && line.size() <= 255) paths.push_back(line.substr(0, line.find('\0')));
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvander::ListLineReader reader;
    std::vector<std::string> got;
    for (size_t i = 0; i < size; ++i)
        reader.take(data[i], [&](const char* path) { got.emplace_back(path); });
    FUZZ_CHECK(got == modelPaths(data, size));
    return 0;
}

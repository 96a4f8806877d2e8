// Arbitrary file-list bytes: the paths the list reader hands on must be
// exactly those that the list rules, applied line by line, give.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "scan/scan.h"

namespace {

// A byte-order mark EF BB BF as the first three bytes is dropped, LF ends
// a line, CR is dropped, every line that is not empty is handed on, the last
// one too, a line of more than 255 characters as its first 255, marked with
// "!". The path is handed on as C text, so a zero byte ends it early.
std::vector<std::string> modelPaths(const uint8_t* data, size_t size) {
    std::vector<std::string> paths;
    std::string line;
    auto end = [&] {
        if (line.size() > 255) paths.push_back("!" + line.substr(0, 255).substr(0, line.find('\0')));
        else if (!line.empty()) paths.push_back(line.substr(0, line.find('\0')));
        line.clear();
    };
    size_t from = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    for (size_t i = from; i < size; ++i) {
        char c = char(data[i]);
        if (c == '\n') end();
        else if (c != '\r') line.push_back(c);
    }
    end();
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvander::ListLineReader reader;
    std::vector<std::string> got;
    auto onPath = [&](const char* path, bool tooLong) { got.emplace_back((tooLong ? "!" : "") + std::string(path)); };
    // The bytes come in pieces of a size that the first byte chooses.
    size_t piece = size == 0 ? 1 : data[0] % 17 + 1;
    for (size_t at = 0; at < size; at += piece) reader.take(data + at, std::min(piece, size - at), onPath);
    reader.finish(onPath);
    FUZZ_CHECK(got == modelPaths(data, size));
    return 0;
}

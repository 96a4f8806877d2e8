// A failed check in a harness: print what broke and abort, so libFuzzer
// keeps the input and a replay ends with a non-zero status.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// The input from `at` on, cut into up to `count` files: the bytes after
// `at` first give where to cut (a fraction of 256 each), the rest is the
// files' bytes. `at` ends past the cut bytes.
inline std::vector<std::pair<const uint8_t*, size_t>> splitIntoFiles(const uint8_t* data, size_t size,
                                                                     size_t& at, size_t count) {
    std::vector<uint8_t> splits;
    for (size_t i = 1; i < count && at < size; ++i) splits.push_back(data[at++]);
    std::vector<std::pair<const uint8_t*, size_t>> files;
    const uint8_t* rest = data + at;
    size_t left = size - at;
    for (uint8_t s : splits) {
        size_t n = left * s / 256;
        files.emplace_back(rest, n);
        rest += n;
        left -= n;
    }
    files.emplace_back(rest, left);
    return files;
}

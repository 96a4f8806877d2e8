// Reads back what a test wrote into a temporary stream.
#pragma once
#include <cstdio>
#include <string>

namespace quorvander {

inline std::string contentsOf(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
    return s;
}

}  // namespace quorvander

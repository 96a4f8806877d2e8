// The parsed command line, built once and read-only afterwards.
#pragma once
#include <cstdint>
#include <string>

namespace quorvander {

enum class TreeMethod { X, Y };  // binary search trees, or B-trees of order 3

struct RunConfig {
    std::string listPath;
    std::string outputPath;
    int32_t memoryPerLetterKB = 1023;
    char sortLetter = '\0';  // '\0' when there is none
    TreeMethod treeMethod = TreeMethod::X;
};

}  // namespace quorvander

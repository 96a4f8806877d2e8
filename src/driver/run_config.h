// The parsed command line, built once and read-only afterwards.
#pragma once
#include <cstdint>
#include <string>

#include "store/tree_method.h"

namespace quorvander {

struct RunConfig {
    std::string listPath;
    std::string outputPath;
    int32_t memoryPerLetterKB = 1023;
    char sortLetter = '\0';  // '\0' when there is none
    TreeMethod treeMethod = TreeMethod::X;
};

}  // namespace quorvander
